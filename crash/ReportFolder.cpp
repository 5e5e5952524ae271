#include "ReportFolder.h"

#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h> // GetEnvironmentVariableW, CreateDirectoryW, FindFirstFileW, DeleteFileW

#include <cstdio>
#include <cwchar>

namespace RevuvIrez
{

namespace
{

constexpr size_t ExtensionLength = 4; // ".txt", ".dmp"

// Puts extension in place of the last characters of path, which holds a report's name.
void SetExtension(wchar_t (&path)[MAX_PATH], const wchar_t* extension) noexcept
{
    const size_t length = wcslen(path);
    if (length >= ExtensionLength)
        IgnoreResult(wcscpy_s(path + length - ExtensionLength, ExtensionLength + 1, extension));
}

} // namespace

bool ReportFolder::Locate() noexcept
{
    wchar_t localAppData[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    return LocateBelow(localAppData);
}

bool ReportFolder::LocateBelow(const wchar_t* base) noexcept
{
    // msvcrt's _snwprintf_s reads a plain %s in a wide format as a wide string, where C99 reads a narrow
    // one; %ls means a wide string in both, and gives the same bytes.
    if (_snwprintf_s(Folder, MAX_PATH, _TRUNCATE, L"%ls\\Brannick\\RevuvIrez\\Crashes", base) >= 0)
        return true;
    Folder[0] = L'\0';
    return false;
}

void ReportFolder::Create() const noexcept
{
    wchar_t path[MAX_PATH] = {};
    IgnoreResult(wcscpy_s(path, MAX_PATH, Folder));
    // From the first folder below the drive's root ("C:\") on.
    for (wchar_t* at = path + 3; *at != L'\0'; ++at)
    {
        if (*at == L'\\')
        {
            *at = L'\0';
            IgnoreResult(CreateDirectoryW(path, nullptr)); // an existing folder is fine
            *at = L'\\';
        }
    }
    IgnoreResult(CreateDirectoryW(path, nullptr));
}

int ReportFolder::FindOldest(wchar_t (&oldest)[MAX_PATH]) const noexcept
{
    wchar_t pattern[MAX_PATH] = {};
    IgnoreResult(_snwprintf_s(pattern, MAX_PATH, _TRUNCATE, L"%ls\\*_RevuvIrezHall.txt", Folder));
    WIN32_FIND_DATAW found = {};
    const UniqueFindHandle search(FindFirstFileW(pattern, &found));
    if (!search)
        return 0;
    int count = 0;
    oldest[0] = L'\0';
    do
    {
        ++count;
        if (oldest[0] == L'\0' || wcscmp(found.cFileName, oldest) < 0)
            IgnoreResult(wcscpy_s(oldest, MAX_PATH, found.cFileName));
    } while (FindNextFileW(search.get(), &found));
    return count;
}

// Names begin with the time, so the oldest sorts first.
void ReportFolder::Prune(int keep) const noexcept
{
    for (;;)
    {
        wchar_t oldest[MAX_PATH] = {};
        if (FindOldest(oldest) < keep)
            return;
        wchar_t path[MAX_PATH] = {};
        IgnoreResult(_snwprintf_s(path, MAX_PATH, _TRUNCATE, L"%ls\\%ls", Folder, oldest));
        if (!DeleteFileW(path))
            return; // a report that cannot go stops the pruning rather than loop
        SetExtension(path, L".dmp");
        IgnoreResult(DeleteFileW(path));
    }
}

void ReportFolder::ReportPath(const SYSTEMTIME& time, DWORD processId, const wchar_t* extension,
                              wchar_t (&path)[MAX_PATH]) const noexcept
{
    IgnoreResult(_snwprintf_s(path, MAX_PATH, _TRUNCATE,
                              L"%ls\\%04u%02u%02u-%02u%02u%02u-%03u_%lu_RevuvIrezHall%ls", Folder, time.wYear,
                              time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                              time.wMilliseconds, processId, extension));
    // A name cut short still ends in its extension.
    SetExtension(path, extension);
}

} // namespace RevuvIrez
