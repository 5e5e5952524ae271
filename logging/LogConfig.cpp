#include "LogConfig.h"

#include "util/IgnoreResult.h"
#include "util/PathHelpers.h" // JoinPath, PathCapacity
#include "util/UniqueHandle.h"

#include <psapi.h>   // GetModuleBaseNameW
#include <shlwapi.h> // PathRemoveExtensionW

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

namespace RevuvIrez
{

namespace
{
constexpr wchar_t MainSection[] = L"RevuvIrez";
constexpr wchar_t SwitchSection[] = L"SwitchLevels";
// GetPrivateProfileSectionW gets the whole [SwitchLevels] section in one buffer; a longer section is
// cut by the INI service.
constexpr DWORD SwitchSectionCapacity = 65536;
// The log file name's fixed parts take 32 characters besides the base directory.
constexpr size_t LogFileNameFixedLength = 32;

// The debug INI's path below base. An empty base counts as missing: joined, it would name a file in the
// root of the current drive.
int DebugIniPath(const wchar_t* baseDir, wchar_t* path) noexcept
{
    if (baseDir == nullptr || baseDir[0] == L'\0')
        return 0;
    return JoinPath(baseDir, DebugIniRelativePath, path, PathCapacity);
}

// A level word as the INI gives it, at most 63 characters.
int ReadLevel(const wchar_t* section, const wchar_t* key, const wchar_t* defaultWord, const wchar_t* iniPath)
{
    // The count is not needed: a longer word is cut to 63 characters, which no level word matches.
    wchar_t word[SwitchNameCapacity] = {};
    IgnoreResult(GetPrivateProfileStringW(section, key, defaultWord, word, SwitchNameCapacity, iniPath));
    return ParseLevel(word);
}
} // namespace

int ApplyLevels(const wchar_t* baseDir, ILog* log) noexcept
{
    wchar_t iniPath[PathCapacity] = {};
    if (log == nullptr || !DebugIniPath(baseDir, iniPath))
        return 0;

    // The log object's results are not examined: each setting is applied once per apply, whatever the
    // library makes of it.
    IgnoreResult(log->SetOutputLevel(LogOutputDebugger,
                                     ReadLevel(MainSection, L"DebuggerSwitchLevel", L"None", iniPath)));
    IgnoreResult(
        log->SetOutputLevel(LogOutputFile, ReadLevel(MainSection, L"FileSwitchLevel", L"None", iniPath)));

    // The service ends each line with a null character and the list with an empty line; the buffer is
    // zeroed so that the list stays ended even where the service cut it.
    std::unique_ptr<wchar_t[]> lines(new (std::nothrow) wchar_t[SwitchSectionCapacity]());
    if (!lines)
        return 1;
    const DWORD count = GetPrivateProfileSectionW(SwitchSection, lines.get(), SwitchSectionCapacity, iniPath);
    if (count == 0 || count >= SwitchSectionCapacity)
        return 1;

    const wchar_t* const end = lines.get() + count;
    for (const wchar_t* line = lines.get(); line < end && *line != L'\0';
         line += wcsnlen(line, static_cast<size_t>(end - line)) + 1)
    {
        wchar_t name[SwitchNameCapacity];
        if (!ExtractSwitchName(line, name))
            continue;
        // Read again by name, not taken from the line: of two lines with one name, the first one's
        // value counts for both.
        const int level = ReadLevel(SwitchSection, name, L"Trace", iniPath);
        const int switchId = log->GetSwitchId(name);
        IgnoreResult(log->SetSwitchLevel(LogOutputFile, switchId, level));
        IgnoreResult(log->SetSwitchLevel(LogOutputDebugger, switchId, level));
    }
    return 1;
}

int ApplyOutputs(const wchar_t* baseDir, ILog* log) noexcept
{
    wchar_t iniPath[PathCapacity] = {};
    if (log == nullptr || !DebugIniPath(baseDir, iniPath))
        return 0;

    // The log object's results are not examined, as in ApplyLevels.
    if (GetPrivateProfileIntW(MainSection, L"ScriboDebugger", 0, iniPath) != 0)
        IgnoreResult(log->OpenDebuggerOutput());
    else
        IgnoreResult(log->CloseOutput(LogOutputDebugger));

    if (GetPrivateProfileIntW(MainSection, L"ScriboFile", 0, iniPath) != 0)
    {
        // A name that does not fit leaves the buffer empty, and the library gets the empty text.
        wchar_t logFileName[PathCapacity] = {};
        IgnoreResult(BuildLogFileName(baseDir, logFileName));
        IgnoreResult(log->OpenFileOutput(logFileName));
    }
    else
    {
        IgnoreResult(log->CloseOutput(LogOutputFile));
    }
    return 1;
}

int BuildLogFileName(const wchar_t* baseDir, wchar_t* buffer) noexcept
{
    if (baseDir == nullptr || buffer == nullptr)
        return 0;

    // The creation time keeps the name the same for the whole life of the process. Should it be
    // unreadable, the time fields stay zero rather than take a time that changes between applies.
    SYSTEMTIME started = {};
    FILETIME creation = {}, exitTime = {}, kernelTime = {}, userTime = {}, localCreation = {};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernelTime, &userTime) ||
        !FileTimeToLocalFileTime(&creation, &localCreation) ||
        !FileTimeToSystemTime(&localCreation, &started))
    {
        started = SYSTEMTIME{};
    }

    wmemset(buffer, L'\0', PathCapacity);
    if (wcslen(baseDir) + LogFileNameFixedLength >= static_cast<size_t>(PathCapacity))
        return 0;

    // An unreadable name leaves the program part empty, so the count has nothing more to say.
    wchar_t program[PathCapacity] = {};
    IgnoreResult(GetModuleBaseNameW(GetCurrentProcess(), /* hModule */ nullptr, program, PathCapacity));
    PathRemoveExtensionW(program);

    // With _TRUNCATE the count is negative when the output and its terminator do not fit.
    const int written = _snwprintf_s(
        buffer, PathCapacity, _TRUNCATE, L"%ls\\Config\\Log\\%04d%02d%02d_%02d%02d%02d_%05d_%ls.log", baseDir,
        started.wYear, started.wMonth, started.wDay, started.wHour, started.wMinute, started.wSecond,
        static_cast<int>(GetCurrentProcessId()), program);
    if (written < 0)
    {
        wmemset(buffer, L'\0', PathCapacity);
        return 0;
    }
    return 1;
}

FILETIME GetConfigFileTime(const wchar_t* baseDir) noexcept
{
    FILETIME lastWrite = {};
    wchar_t iniPath[PathCapacity] = {};
    if (!DebugIniPath(baseDir, iniPath))
        return lastWrite;
    // Write access is not shared: while another program holds the file open for writing, the time reads
    // as zero. Delete access is, so that an editor that saves by renaming a new file into the INI's place
    // is not refused while the host takes the time.
    UniqueHandle file(CreateFileW(iniPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  /* lpSecurityAttributes */ nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  /* hTemplateFile */ nullptr));
    if (!file)
        return lastWrite;
    if (!GetFileTime(file.get(), nullptr, nullptr, &lastWrite))
        lastWrite = FILETIME{};
    return lastWrite;
}

void FlushConfigCache(const wchar_t* baseDir) noexcept
{
    wchar_t iniPath[PathCapacity] = {};
    if (!DebugIniPath(baseDir, iniPath))
        return;
    // Null section, key and value write nothing; the service only forgets its copy of the file. A
    // failure only means the next reads may see the cached copy, so it is not examined.
    IgnoreResult(WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath));
}

} // namespace RevuvIrez
