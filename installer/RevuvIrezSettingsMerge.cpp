// The installer's settings merge: run by the installer from its own temporary folder over each settings
// file that lists the hall's games, when the user has one, before anything of the hall is replaced.
//
//   RevuvIrezSettingsMerge.exe USER_FILE SHIPPED_FILE OUT_FILE
//
// Writes the user's file with what the shipped one adds (installer/SettingsMerge.h) to OUT_FILE, which
// may be SHIPPED_FILE: first into OUT_FILE.tmp, then moved over OUT_FILE, so that OUT_FILE is either the
// old file or the whole merge. Exits with 0 when it is written, 1 when a file cannot be read or written,
// 2 on a wrong command line. It writes nothing else: the installer says what failed.
#include "SettingsMerge.h"

#include "util/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace
{

constexpr int ExitDone = 0;
constexpr int ExitFileFailed = 1;
constexpr int ExitUsage = 2;
// A settings file larger than this is no hall's; the merge reads none.
constexpr DWORD LargestSettingsFile = 16 * 1024 * 1024;

[[nodiscard]] bool ReadWholeFile(const std::wstring& path, std::string& text) noexcept
{
    const RevuvIrez::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   /* lpSecurityAttributes */ nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > LargestSettingsFile)
        return false;
    try
    {
        text.assign(static_cast<size_t>(size.QuadPart), '\0');
    }
    catch (...)
    {
        return false;
    }
    DWORD read = 0;
    return text.empty() || (ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read,
                                     /* lpOverlapped */ nullptr) &&
                            read == text.size());
}

[[nodiscard]] bool WriteWholeFile(const std::wstring& path, const std::string& text) noexcept
{
    std::wstring temporary;
    try
    {
        temporary = path + L".tmp";
    }
    catch (...)
    {
        return false;
    }
    {
        const RevuvIrez::UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, /* dwShareMode */ 0,
                                                       /* lpSecurityAttributes */ nullptr, CREATE_ALWAYS,
                                                       FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        const bool complete =
            text.empty() || (WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                                       /* lpOverlapped */ nullptr) &&
                             written == text.size());
        if (!complete || !FlushFileBuffers(file.get()))
        {
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return ExitUsage;
    std::string user;
    std::string shipped;
    if (!ReadWholeFile(argv[1], user) || !ReadWholeFile(argv[2], shipped))
        return ExitFileFailed;
    std::string merged;
    try
    {
        merged = RevuvIrez::MergeSettings(user, shipped);
    }
    catch (...)
    {
        return ExitFileFailed;
    }
    return WriteWholeFile(argv[3], merged) ? ExitDone : ExitFileFailed;
}
