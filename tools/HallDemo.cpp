// Starts an installed hall and shows what it does, as a person following the run would want to see it:
// every debugger line of the host as it arrives, each damaged-files prompt and the answer given, then
// the exit code, the records the log library wrote and the trust log.
//
//   HallDemo.exe HALL_DIR [--appdata DIR] [--answer ok|cancel|none] [--damage FILE] [-- ARGUMENTS...]
//
//   --appdata DIR   %AppData% of the hall's process; its trust-log folder is created and the trust log
//                   printed after the run. Without it the hall uses the user's own.
//   --answer A      answers the damaged-files prompt with OK or Cancel (default cancel), or, with
//                   "none", only reports it and leaves it for a person to answer.
//   --damage FILE   first changes one byte in the middle of the code section of HALL_DIR\FILE.
//   ARGUMENTS       handed to RevuvIrezHall.exe as its command line, unchanged.
#include "manifest/PEImage.h"
#include "tools/debugview/DebugOutputReader.h"
#include "trust/DamagedFilesPrompt.h" // DamagedFilesPromptCaption
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/TextLines.h"
#include "util/UniqueHandle.h"
#include "util/Utf8Conversion.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using RevuvIrez::DamagedFilesPromptCaption;
using RevuvIrez::IgnoreResult;
using RevuvIrez::NoThrow;
using RevuvIrez::UniqueFindHandle;
using RevuvIrez::UniqueHandle;

constexpr wchar_t TrustLogRelative[] = L"\\Brannick\\RevuvIrez\\FileTrust.log";

// Output goes out as UTF-8, whatever the console's code page, so that the prompt's text survives.
void Print(const std::wstring& text)
{
    const std::string utf8 = RevuvIrez::ToUtf8(text);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fwrite("\n", 1, 1, stdout);
    fflush(stdout);
}

// The text of bytes in codePage, bad sequences replaced; text that cannot be decoded at all prints as
// nothing.
std::wstring Widen(const std::string& text, UINT codePage)
{
    std::wstring wide;
    // Empty on failure.
    IgnoreResult(RevuvIrez::ToWide(text, codePage, RevuvIrez::InvalidBytes::Replace, wide));
    return wide;
}

// The whole file, or nothing when it cannot be read (or has 1 GiB or more).
std::vector<unsigned char> ReadFileBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return bytes;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart < (1 << 30))
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!bytes.empty() &&
            !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            read = 0;
        bytes.resize(read);
    }
    return bytes;
}

// Changes one byte in the middle of the file's code section, as damage in the field would.
[[nodiscard]] bool DamageCodeSection(const std::wstring& path)
{
    std::vector<unsigned char> image = ReadFileBytes(path);
    const RevuvIrez::PEImageLayout layout = RevuvIrez::AnalyzePEImage(image.data(), image.size());
    if (!layout.Valid || !layout.HasCodeSection || layout.CodeLength == 0)
        return false;
    const size_t offset = static_cast<size_t>(layout.CodeOffset) + layout.CodeLength / 2;
    image[offset] ^= 0x5A;
    bool ok = false;
    {
        const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        ok = WriteFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
             written == image.size();
    }
    Print(L"HallDemo: damaged " + path + L": code byte at file offset " + std::to_wstring(offset) +
          L" changed");
    return ok;
}

// Stands for --answer none: prompts are reported and left to a person.
constexpr int AnswerNone = 0;

// Finds and answers damaged-files prompts until told to stop: the answering thread's procedure.
void AnswerPrompts(std::atomic<bool>& stop, int answer) noexcept
{
    HWND reported = nullptr; // the prompt left to a person that has been reported already
    while (!stop)
    {
        HWND box = FindWindowW(L"#32770", DamagedFilesPromptCaption);
        if (box != nullptr && IsWindowVisible(box) && !(answer == AnswerNone && box == reported))
        {
            wchar_t body[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, body, 1024); // a message box's text is its static control 0xFFFF
            // No memory to print it: the prompt is answered all the same.
            IgnoreResult(NoThrow([&] {
                Print(std::wstring(L"[prompt] \"") + DamagedFilesPromptCaption + L"\": " + body);
                Print(answer == IDOK       ? L"[prompt] answered OK"
                      : answer == IDCANCEL ? L"[prompt] answered Cancel"
                                           : L"[prompt] left for you to answer");
            }));
            if (answer == AnswerNone)
            {
                reported = box;
                continue;
            }
            // A prompt that cannot be answered stays, and the hall waits for a person to answer it.
            IgnoreResult(PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0));
            for (int i = 0; i < 500 && IsWindow(box); ++i)
                Sleep(10);
        }
        Sleep(20);
    }
}

// The newest log file below the hall's log folder, or empty text.
std::wstring NewestLogFile(const std::wstring& hallDir)
{
    const std::wstring folder = hallDir + L"\\Config\\Log\\";
    WIN32_FIND_DATAW data;
    const UniqueFindHandle find(FindFirstFileW((folder + L"*.log").c_str(), &data));
    if (!find)
        return std::wstring();
    std::wstring newest;
    FILETIME newestTime = {};
    do
    {
        if (newest.empty() || CompareFileTime(&data.ftLastWriteTime, &newestTime) > 0)
        {
            newest = folder + data.cFileName;
            newestTime = data.ftLastWriteTime;
        }
    } while (FindNextFileW(find.get(), &data));
    return newest;
}

void PrintFileLines(const wchar_t* label, const std::wstring& path, UINT codePage)
{
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    const std::wstring text = Widen(std::string(bytes.begin(), bytes.end()), codePage);
    const std::vector<std::wstring_view> lines = RevuvIrez::SplitLines(text, RevuvIrez::LineEndCr::Drop);
    for (const std::wstring_view line : lines)
        Print(std::wstring(L"[") + label + L"] " + std::wstring(line));
    if (lines.empty())
        Print(std::wstring(L"[") + label + L"] (empty)");
}

// What the command line asks for.
struct DemoOptions
{
    std::wstring HallDir;
    std::wstring AppData; // empty: the hall uses the user's own %AppData%
    int Answer = IDCANCEL;
    std::vector<std::wstring> Damaged; // files below HallDir to damage before the run, in order
    std::wstring Arguments;            // the host's command line after its own path
};

constexpr wchar_t UsageText[] =
    L"usage: HallDemo HALL_DIR [--appdata DIR] [--answer ok|cancel|none] [--damage FILE]... [-- "
    L"ARGUMENTS...]\n"
    L"Starts the hall installed in HALL_DIR and shows every debugger line of the host, each damaged-files\n"
    L"prompt and the answer given, then the hall's exit code, the log library's records and the trust log.\n"
    L"  --appdata DIR   %AppData% of the hall's process; its trust-log folder is created and the trust log\n"
    L"                  printed after the run. Without it the hall uses the user's own.\n"
    L"  --answer A      answers the damaged-files prompt with OK or Cancel (default cancel), or, with\n"
    L"                  \"none\", only reports it and leaves it for a person to answer.\n"
    L"  --damage FILE   first changes one byte in the middle of the code section of HALL_DIR\\FILE.\n"
    L"  ARGUMENTS       handed to RevuvIrezHall.exe as its command line, unchanged.\n"
    L"  --help, -h, /?  shows this text.\n"
    L"Exit codes: the hall's own, or 2 for bad arguments or a hall that cannot be run.\n";

// What the command line comes to.
enum class DemoCommand
{
    Run,   // options hold the run
    Help,  // the usage was shown
    Wrong, // bad arguments, said on the standard error
};

[[nodiscard]] bool IsHelpOption(const std::wstring& argument)
{
    return argument == L"--help" || argument == L"-h" || argument == L"/?";
}

// Reads the command line into options.
[[nodiscard]] DemoCommand ParseDemoOptions(int argc, wchar_t** argv, DemoOptions& options)
{
    for (int i = 1; i < argc && std::wstring(argv[i]) != L"--"; ++i)
    {
        if (IsHelpOption(argv[i]))
        {
            std::wstring text = UsageText;
            text.pop_back(); // Print ends the line
            Print(text);
            return DemoCommand::Help;
        }
    }
    if (argc < 2)
    {
        fwprintf(stderr, L"%ls", UsageText);
        return DemoCommand::Wrong;
    }
    options.HallDir = argv[1];
    // An option where the hall's folder goes is a mistake, not a folder named "--appdata".
    if (options.HallDir.compare(0, 1, L"-") == 0)
    {
        fwprintf(stderr,
                 L"HallDemo: the first argument is the hall's folder, not the option %ls (see --help)\n",
                 options.HallDir.c_str());
        return DemoCommand::Wrong;
    }
    for (int i = 2; i < argc; ++i)
    {
        const std::wstring option = argv[i];
        const bool valued = option == L"--appdata" || option == L"--answer" || option == L"--damage";
        if (valued && i + 1 >= argc)
        {
            fwprintf(stderr, L"HallDemo: option %ls needs a value (see --help)\n", option.c_str());
            return DemoCommand::Wrong;
        }
        if (option == L"--appdata")
            options.AppData = argv[++i];
        else if (option == L"--answer")
        {
            const std::wstring value = argv[++i];
            if (value != L"ok" && value != L"cancel" && value != L"none")
            {
                fwprintf(stderr, L"HallDemo: --answer is ok, cancel or none, not %ls\n", value.c_str());
                return DemoCommand::Wrong;
            }
            options.Answer = value == L"ok" ? IDOK : value == L"none" ? AnswerNone : IDCANCEL;
        }
        else if (option == L"--damage")
            options.Damaged.push_back(argv[++i]);
        else if (option == L"--")
        {
            for (++i; i < argc; ++i)
                options.Arguments += (options.Arguments.empty() ? L"" : L" ") + std::wstring(argv[i]);
        }
        else
        {
            fwprintf(stderr, L"HallDemo: unknown option %ls (see --help)\n", option.c_str());
            return DemoCommand::Wrong;
        }
    }
    return DemoCommand::Run;
}

// Gives the hall's process appData as its %AppData%, with the trust log's folder and no trust log.
[[nodiscard]] bool PrepareAppData(const std::wstring& appData)
{
    // The host never creates the trust log's folder; a user profile of a hall that logs has it.
    // Folders that exist already fail; a trust log that cannot be written then prints as empty.
    const std::wstring folder = appData + L"\\Brannick\\RevuvIrez";
    for (size_t pos = folder.find(L'\\', 3); pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1))
        IgnoreResult(CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr));
    IgnoreResult(CreateDirectoryW(folder.c_str(), nullptr));
    IgnoreResult(DeleteFileW((appData + TrustLogRelative).c_str())); // a first run has none
    if (!SetEnvironmentVariableW(L"AppData", appData.c_str()))
    {
        fwprintf(stderr, L"HallDemo: cannot set AppData, error %lu\n", GetLastError());
        return false;
    }
    return true;
}

// Starts the host with arguments and waits for its end, with its id in hostId from before its first
// line. false, with the error in startError, when it cannot be started.
[[nodiscard]] bool RunHost(const std::wstring& host, const std::wstring& arguments,
                           std::atomic<DWORD>& hostId, DWORD& exitCode, DWORD& startError)
{
    std::wstring commandLine = L"\"" + host + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Started suspended so that its id is known before it sends its first line.
    if (!CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process))
    {
        startError = GetLastError();
        return false;
    }
    const UniqueHandle hostProcess(process.hProcess);
    const UniqueHandle hostThread(process.hThread);
    hostId = process.dwProcessId;
    Print(L"HallDemo: started " + commandLine + L" (process " + std::to_wstring(process.dwProcessId) + L")");
    if (ResumeThread(hostThread.get()) == static_cast<DWORD>(-1))
    {
        // Left suspended, it would never end.
        fwprintf(stderr, L"HallDemo: cannot resume the hall, error %lu\n", GetLastError());
        IgnoreResult(TerminateProcess(hostProcess.get(), 2));
    }
    IgnoreResult(WaitForSingleObject(hostProcess.get(), INFINITE)); // fails only for a handle that is not one
    if (!GetExitCodeProcess(hostProcess.get(), &exitCode))
        exitCode = 2;
    return true;
}

// Runs the hall while its debugger lines are printed and its prompts answered. false, said on the
// standard error, when the debugger output cannot be read or the hall cannot be started.
[[nodiscard]] bool WatchHall(const DemoOptions& options, DWORD& exitCode)
{
    std::atomic<DWORD> hostId{0};
    RevuvIrez::DebugOutputReader reader;
    if (!reader.Start([&](DWORD processId, const std::string& text) {
            if (processId == hostId.load())
                Print(L"[debugger] " + Widen(text, CP_ACP));
        }))
    {
        fwprintf(stderr, L"HallDemo: cannot read the debugger output, error %lu\n", GetLastError());
        return false;
    }
    std::atomic<bool> stopAnswering{false};
    const int answer = options.Answer;
    std::thread answerer([&] { AnswerPrompts(stopAnswering, answer); });

    const std::wstring host = options.HallDir + L"\\RevuvIrezHall.exe";
    DWORD startError = 0;
    const bool started = RunHost(host, options.Arguments, hostId, exitCode, startError);
    if (!reader.Sync())
        fwprintf(stderr, L"HallDemo: the last debugger lines may be missing\n");
    reader.Stop();
    stopAnswering = true;
    answerer.join();
    if (!started)
    {
        fwprintf(stderr, L"HallDemo: cannot start %ls, error %lu\n", host.c_str(), startError);
        return false;
    }
    return true;
}

// Prints what the run left: the log library's newest records and, with --appdata, the trust log.
void PrintRecords(const DemoOptions& options)
{
    const std::wstring logFile = NewestLogFile(options.HallDir);
    if (logFile.empty())
        Print(L"[log records] (no log file)");
    else
    {
        Print(L"HallDemo: log records in " + logFile);
        PrintFileLines(L"log records", logFile, CP_UTF8);
    }
    if (!options.AppData.empty())
    {
        Print(L"HallDemo: trust log " + options.AppData + TrustLogRelative);
        // Written in the user's ANSI code page.
        PrintFileLines(L"trust log", options.AppData + TrustLogRelative, CP_ACP);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    IgnoreResult(_setmode(_fileno(stdout), _O_BINARY)); // in text mode the lines' CRs would only be doubled
    DemoOptions options;
    const DemoCommand command = ParseDemoOptions(argc, argv, options);
    if (command != DemoCommand::Run)
        return command == DemoCommand::Help ? 0 : 2;
    for (const std::wstring& file : options.Damaged)
    {
        if (!DamageCodeSection(options.HallDir + L"\\" + file))
        {
            fwprintf(stderr, L"HallDemo: cannot damage %ls\n", file.c_str());
            return 2;
        }
    }
    if (!options.AppData.empty() && !PrepareAppData(options.AppData))
        return 2;
    DWORD exitCode = 0;
    if (!WatchHall(options, exitCode))
        return 2;
    Print(L"HallDemo: the hall ended with exit code " + std::to_wstring(exitCode));
    PrintRecords(options);
    return static_cast<int>(exitCode);
}
