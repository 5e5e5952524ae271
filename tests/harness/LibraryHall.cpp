#include "LibraryHall.h"

#include <windows.h>

#include <cstdio>

namespace TestHarness
{

namespace
{
// The games: a name, which is also its folder below the root (config.ini's lines are read byte for
// byte, so a game's folder is named in ASCII), and a folder inside it with a name that is not.
constexpr struct
{
    const wchar_t* Name;
    const wchar_t* Inner;
} Games[] = {
    {L"Go", L"\u56F4\u68CB"},                                  // weiqi
    {L"Chess", L"\u0428\u0430\u0445\u043C\u0430\u0442\u044B"}, // shakhmaty
    {L"Cards", L"\u041A\u0430\u0440\u0442\u044B \u724C"},      // karty, pai
};

// The hall's own folders for its libraries.
constexpr const wchar_t* HallDirs[] = {
    L"\u0411\u0438\u0431\u043B\u0438\u043E\u0442\u0435\u043A\u0438", // biblioteki
    L"\u7EC4\u4EF6",                                                 // zujian
};

// Makes dir and every folder above it that is missing.
bool MakeDirs(const std::wstring& dir)
{
    for (size_t at = dir.find(L'\\', 3);; at = dir.find(L'\\', at + 1))
    {
        const std::wstring part = dir.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (at == std::wstring::npos)
            return true;
    }
}

bool CopyInto(const std::wstring& from, const std::wstring& to)
{
    const size_t slash = to.rfind(L'\\');
    return MakeDirs(to.substr(0, slash)) && CopyFileW(from.c_str(), to.c_str(), /* bFailIfExists */ FALSE);
}

// Writes UTF-8 text (the settings' names are ASCII, their paths not).
bool WriteUtf8(const std::wstring& path, const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size,
                              nullptr, nullptr);
    const size_t slash = path.rfind(L'\\');
    if (!MakeDirs(path.substr(0, slash)))
        return false;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    CloseHandle(file);
    return whole;
}

// Whether the file at path is a 32-bit PE file (some of the system folder's .dll files are not).
bool IsPE32(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    unsigned char head[4096] = {};
    DWORD read = 0;
    const bool whole = ReadFile(file, head, sizeof(head), &read, nullptr) != FALSE;
    CloseHandle(file);
    if (!whole || read < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return false;
    const DWORD pe =
        head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16) | (static_cast<DWORD>(head[0x3F]) << 24);
    return pe + 6 <= read && head[pe] == 'P' && head[pe + 1] == 'E' && head[pe + 2] == 0 &&
           head[pe + 3] == 0 && head[pe + 4] == 0x4C && head[pe + 5] == 0x01; // IMAGE_FILE_MACHINE_I386
}

// The libraries to copy from: the fixtures first, then the system folder's DLLs in the order found.
std::vector<std::wstring> Sources(const std::wstring& fixtureDir)
{
    std::vector<std::wstring> sources;
    for (const wchar_t* fixture : {L"PESample.dll", L"ResourceOnly.dll", L"Forwarder.dll", L"Wide64.dll"})
    {
        const std::wstring path = fixtureDir + L"\\" + fixture;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            sources.push_back(path);
    }
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return sources;
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW((std::wstring(system) + L"\\*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return sources;
    do
    {
        const std::wstring path = std::wstring(system) + L"\\" + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsPE32(path))
            sources.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return sources;
}
} // namespace

LibraryHall BuildLibraryHall(const std::wstring& root, const std::wstring& fixtureDir, size_t count)
{
    LibraryHall hall;
    const std::vector<std::wstring> sources = Sources(fixtureDir);
    if (sources.empty())
    {
        hall.Problem = L"no library to copy from " + fixtureDir + L" or the system folder";
        return hall;
    }
    std::wstring config = L"[Games]\r\n";
    std::wstring aux = L"[FileSignCheck]\r\nDisable=0\r\nGameNum=3\r\n";
    for (size_t game = 0; game < 3; ++game)
    {
        hall.Games.push_back(Games[game].Name);
        const std::wstring ini = std::wstring(Games[game].Name) + L"\\" + Games[game].Name + L".ini";
        config += L"ConfPath=" + ini + L"\r\n";
        aux += L"Game" + std::to_wstring(game) + L"=" + Games[game].Name + L"\r\n";
        if (!WriteUtf8(root + L"\\" + ini, L"[Game]\r\n"))
            hall.Problem = L"cannot write " + root + L"\\" + ini;
    }
    if (!WriteUtf8(root + L"\\config.ini", config) ||
        !WriteUtf8(root + L"\\Config\\Dynamic\\AuxClientData.ini", aux) ||
        !WriteUtf8(root + L"\\Morix.ini", L"[361]\r\nDLL=MorixFact.dll\r\nNotUseDefaultDllPath=1\r\n"))
        hall.Problem = L"cannot write the settings below " + root;

    // The host's two libraries come from the one fixture with code; the rest take the sources in turn.
    for (size_t i = 0; i < count && hall.Problem.empty(); ++i)
    {
        wchar_t name[32] = {};
        std::swprintf(name, 32, L"lib%04u.dll", static_cast<unsigned>(i));
        std::wstring path;
        if (i == 0)
            path = L"Common\\Scribo.dll";
        else if (i == 1)
            path = L"MorixFact.dll";
        else if (i % 10 == 0)
            path = std::wstring(Games[(i / 10) % 3].Name) +
                   (i % 20 == 0 ? L"\\" : L"\\" + std::wstring(Games[(i / 10) % 3].Inner) + L"\\") + name;
        else
            path = std::wstring(HallDirs[i % 2]) + L"\\" + std::to_wstring((i / 20) % 10) + L"\\" + name;
        const std::wstring& source = i < 2 ? sources[0] : sources[(i - 2) % sources.size()];
        if (!CopyInto(source, root + L"\\" + path))
            hall.Problem = L"cannot copy " + source + L" to " + root + L"\\" + path + L" (error " +
                           std::to_wstring(GetLastError()) + L")";
        hall.Libraries.push_back(path);
    }
    return hall;
}

} // namespace TestHarness
