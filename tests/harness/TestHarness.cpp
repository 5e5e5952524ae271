#include "TestHarness.h"

#include "SealedHallFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwctype>

namespace TestHarness
{

namespace
{

std::wstring LastErrorText(const wchar_t* what)
{
    return std::wstring(what) + L" failed with error " + std::to_wstring(GetLastError());
}
} // namespace

std::wstring ExeDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.rfind(L'\\'));
}

std::wstring StagedHallDir()
{
    const std::wstring exeDir = ExeDir();
    return exeDir.substr(0, exeDir.rfind(L'\\')) + L"\\hall";
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    for (;;)
    {
        m_path = base + L"\\rvt_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(counter++);
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            ADD_FAILURE() << Narrow(LastErrorText(L"CreateDirectoryW"));
            break;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

void MakeDirs(const std::wstring& dir)
{
    for (size_t pos = dir.find(L'\\', 3);; pos = dir.find(L'\\', pos + 1))
    {
        CreateDirectoryW(dir.substr(0, pos).c_str(), nullptr);
        if (pos == std::wstring::npos)
            break;
    }
}

void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

void CopyFileTo(const std::wstring& from, const std::wstring& to)
{
    MakeDirs(to.substr(0, to.rfind(L'\\')));
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        ADD_FAILURE() << "cannot copy " << Narrow(from) << " to " << Narrow(to) << ": error "
                      << GetLastError();
}

void CopyTree(const std::wstring& from, const std::wstring& to)
{
    MakeDirs(to);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
    {
        ADD_FAILURE() << "cannot list " << Narrow(from);
        return;
    }
    do
    {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileTo(from + L"\\" + name, to + L"\\" + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    const DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    if (size > 0)
        ReadFile(file, bytes.data(), size, &read, nullptr);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    MakeDirs(path.substr(0, path.rfind(L'\\')));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        ADD_FAILURE() << "cannot write " << Narrow(path) << ": error " << GetLastError();
        return;
    }
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void WriteText(const std::wstring& path, const std::string& text)
{
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadText(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace
{
uint32_t ReadU32(const std::vector<unsigned char>& bytes, size_t offset)
{
    uint32_t value = 0;
    if (offset + 4 <= bytes.size())
        memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Offset and size of the raw data of a PE file's ".text" section.
std::pair<size_t, size_t> TextSection(const std::vector<unsigned char>& image)
{
    const size_t nt = ReadU32(image, 0x3C);
    const size_t sections = ReadU32(image, nt + 6) & 0xFFFF;
    const size_t table = nt + 0x18 + 0xE0;
    for (size_t i = 0; i < sections && table + 40 * (i + 1) <= image.size(); ++i)
    {
        const size_t header = table + 40 * i;
        if (memcmp(&image[header], ".text\0", 6) == 0)
            return {ReadU32(image, header + 0x14), ReadU32(image, header + 0x10)};
    }
    return {0, 0};
}
} // namespace

void DamageCode(const std::wstring& path)
{
    std::vector<unsigned char> image = ReadBytes(path);
    const auto [offset, size] = TextSection(image);
    if (size == 0 || offset + size > image.size())
    {
        ADD_FAILURE() << Narrow(path) << " has no .text section";
        return;
    }
    image[offset + size / 2] ^= 0x5A;
    WriteBytes(path, image);
}

void ChangeEntryPoint(const std::wstring& path)
{
    std::vector<unsigned char> image = ReadBytes(path);
    const size_t field = ReadU32(image, 0x3C) + 0x18 + 0x10;
    if (field >= image.size())
    {
        ADD_FAILURE() << Narrow(path) << " is no PE file";
        return;
    }
    image[field] += 0x10;
    WriteBytes(path, image);
}

std::wstring Widen(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], length);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr,
                        nullptr);
    return utf8;
}

std::vector<std::wstring> ReadJournal(const std::wstring& path)
{
    std::vector<std::wstring> lines;
    const std::string text = ReadText(path);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(Widen(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

namespace
{
// The current environment with the options' variables set or removed, as a sorted block.
std::vector<wchar_t> BuildEnvironment(const std::map<std::wstring, std::wstring>& overrides)
{
    auto upper = [](std::wstring text) {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(towupper(c));
        return text;
    };
    std::map<std::wstring, std::wstring> variables; // upper-cased name -> "Name=value"
    if (wchar_t* block = GetEnvironmentStringsW())
    {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1)
        {
            const std::wstring text(entry);
            const size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[upper(text.substr(0, equals))] = text;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides)
    {
        if (value.empty())
            variables.erase(upper(name));
        else
            variables[upper(name)] = name + L"=" + value;
    }
    std::vector<wchar_t> result;
    for (const auto& entry : variables)
    {
        result.insert(result.end(), entry.second.begin(), entry.second.end());
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}
} // namespace

Process::Process(const std::wstring& program, const ProcessOptions& options)
{
    std::wstring commandLine =
        options.RawCommandLine
            ? options.Arguments
            : L"\"" + program + L"\"" + (options.Arguments.empty() ? L"" : L" " + options.Arguments);
    std::vector<wchar_t> environment = BuildEnvironment(options.Environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), options.WorkingDir.empty() ? nullptr : options.WorkingDir.c_str(),
                        &startup, &m_info))
    {
        ADD_FAILURE() << "cannot start " << Narrow(program) << ": error " << GetLastError();
        m_info = {};
    }
}

Process::~Process()
{
    if (m_info.hProcess != nullptr)
    {
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            Kill();
        CloseHandle(m_info.hProcess);
        CloseHandle(m_info.hThread);
    }
}

bool Process::Wait(DWORD timeoutMs)
{
    return m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD Process::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (m_info.hProcess != nullptr)
        GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

void Process::Kill()
{
    if (m_info.hProcess != nullptr)
    {
        TerminateProcess(m_info.hProcess, 99);
        WaitForSingleObject(m_info.hProcess, 10000);
    }
}

DWORD RunToEnd(const std::wstring& program, const ProcessOptions& options, DWORD* processId, DWORD timeoutMs)
{
    Process process(program, options);
    if (processId != nullptr)
        *processId = process.Id();
    if (!process.Started())
        return static_cast<DWORD>(-1);
    if (!process.Wait(timeoutMs))
    {
        ADD_FAILURE() << Narrow(program) << " did not end within " << timeoutMs << " ms";
        process.Kill();
    }
    return process.ExitCode();
}

DebugCapture::DebugCapture()
{
    if (!m_reader.Start())
        ADD_FAILURE() << "cannot set up the DBWIN reader: error " << GetLastError();
}

DebugCapture::~DebugCapture()
{
    m_reader.Stop();
}

void DebugCapture::Sync()
{
    if (!m_reader.Sync())
        ADD_FAILURE() << "debugger output did not arrive within 15 s";
}

std::vector<std::string> DebugCapture::Lines(DWORD processId)
{
    std::vector<std::string> lines;
    for (const auto& entry : m_reader.Lines())
    {
        if (entry.first == processId)
            lines.push_back(entry.second);
    }
    return lines;
}

void DebugCapture::Clear()
{
    m_reader.Clear();
}

BoxAnswerer::BoxAnswerer(std::wstring caption, int answer) : m_caption(std::move(caption)), m_answer(answer)
{
    m_thread = std::thread([this] { Loop(); });
}

BoxAnswerer::~BoxAnswerer()
{
    m_stop = true;
    m_thread.join();
}

std::vector<BoxAnswerer::Box> BoxAnswerer::Boxes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_boxes;
}

void BoxAnswerer::Loop()
{
    // The message text of a message box is the static control with id 0xFFFF.
    constexpr int MessageTextId = 0xFFFF;
    while (!m_stop)
    {
        HWND box = FindWindowW(L"#32770", m_caption.c_str());
        if (box != nullptr && IsWindowVisible(box))
        {
            Box record;
            wchar_t text[2048] = {};
            GetWindowTextW(box, text, 2048);
            record.Caption = text;
            text[0] = L'\0';
            GetDlgItemTextW(box, MessageTextId, text, 2048);
            record.Body = text;
            GetWindowThreadProcessId(box, &record.ProcessId);
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_boxes.push_back(record);
            }
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(m_answer, BN_CLICKED), 0);
            // Wait for this box to go, so that it is not recorded twice.
            for (int i = 0; i < 500 && IsWindow(box); ++i)
                Sleep(10);
        }
        Sleep(20);
    }
}

const wchar_t DamagedFilesCaption[] = L"Zelto游戏大厅文件破损";

namespace
{
// Folders below top whose names fill the path up to length characters, each name at most 100 long.
std::wstring NestedDir(const std::wstring& top, size_t length)
{
    std::wstring dir = top;
    if (length < top.size() + 2)
    {
        ADD_FAILURE() << "a hall path of " << length << " characters cannot lie below " << Narrow(top);
        return dir;
    }
    while (dir.size() < length)
    {
        const size_t name = std::min<size_t>(100, length - dir.size() - 1);
        dir += L"\\" + std::wstring(name, L'n');
        if (dir.size() == length - 1) // no room for a separator and a name: lengthen this one instead
            dir += L'n';
    }
    return dir;
}
} // namespace

InstalledHall::InstalledHall() : m_hallDir(m_dir.Path())
{
    Prepare();
}

InstalledHall::InstalledHall(size_t dirLength) : m_hallDir(NestedDir(m_dir.Path(), dirLength))
{
    Prepare();
}

void InstalledHall::Prepare()
{
    CopyTree(StagedHallDir(), m_hallDir);
    MakeDirs(AppData());
    Options.Environment[L"REVUVIREZ_JOURNAL"] = JournalPath();
    Options.Environment[L"REVUVIREZ_KICKOFF_AUTOCLOSE"] = L"50";
    Options.Environment[L"AppData"] = AppData();
}

void InstalledHall::Reseal()
{
    std::wstring files;
    const std::wstring listed = REVUVIREZ_SEALED_HALL_FILES;
    size_t start = 0;
    while (start < listed.size())
    {
        size_t end = listed.find(L' ', start);
        if (end == std::wstring::npos)
            end = listed.size();
        std::wstring file = listed.substr(start, end - start);
        start = end + 1;
        std::wstring native = file;
        for (wchar_t& c : native)
            c = c == L'/' ? L'\\' : c;
        if (GetFileAttributesW((Dir() + L"\\" + native).c_str()) != INVALID_FILE_ATTRIBUTES)
            files += L" " + native;
    }
    ProcessOptions options;
    options.Arguments = L"create --dir \"" + Dir() + L"\" --tag RevuvIrez" + files;
    EXPECT_EQ(0u, RunToEnd(*this / L"RevuvIrezSeal.exe", options)) << "sealing " << Narrow(Dir());
}

InstalledHall::Result InstalledHall::Run(DWORD timeoutMs)
{
    if (ResealBeforeRun)
        Reseal();
    DeleteFileW(JournalPath().c_str());
    Result result;
    {
        BoxAnswerer answerer(DamagedFilesCaption, PromptAnswer);
        result.ExitCode = RunToEnd(Host(), Options, &result.ProcessId, timeoutMs);
        result.Prompts = answerer.Boxes();
    }
    Capture.Sync();
    result.AllLines = Capture.Lines(result.ProcessId);
    for (const std::string& line : result.AllLines)
    {
        if (line.rfind("Kickoff:", 0) != 0)
            result.HostLines.push_back(line);
    }
    result.Journal = ReadJournal(JournalPath());
    return result;
}

void CloseKickoffWindow(Process& host, DWORD timeoutMs)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"RevuvIrezKickoffWindow", nullptr)) != nullptr)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == host.Id())
            break;
    }
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(host.Wait(timeoutMs)) << "the host did not stop";
    EXPECT_EQ(0u, host.ExitCode());
}

std::vector<std::string> TrustLogMessages(const InstalledHall& hall, std::wstring path)
{
    if (path.empty())
        path = hall.TrustLogPath();
    std::vector<std::string> messages;
    const std::string head = Narrow(hall.Host()) + " ";
    for (const std::wstring& wide : ReadJournal(path))
    {
        std::string line = Narrow(wide);
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a trust-log line without CR LF";
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(0u, line.rfind(head, 0)) << line;
        messages.push_back(line.size() > head.size() + 20 ? line.substr(head.size() + 20) : line);
    }
    return messages;
}

} // namespace TestHarness
