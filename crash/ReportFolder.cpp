#include "ReportFolder.h"

#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/SystemLibrary.h"
#include "util/UniqueHandle.h"

#include <windows.h> // GetEnvironmentVariableW, CreateDirectoryW, FindFirstFileW, DeleteFileW

#include <cstdio>
#include <cwchar>

namespace RevuvIrez
{

namespace
{

constexpr size_t ExtensionLength = 4; // ".txt", ".dmp"
// The longest name of a report with the backslash before it: every field has a fixed width but the
// process id, which is at most ten digits. A folder is taken only where this name still fits after it.
constexpr wchar_t LongestName[] = L"\\20261231-235959-999_4294967295_RevuvIrezHall.txt";
constexpr size_t LongestNameLength = sizeof LongestName / sizeof LongestName[0] - 1;

constexpr wchar_t NotFound[] =
    L"RevuvIrezHall: no crash report: LOCALAPPDATA names no folder and the platform gives none";
constexpr wchar_t TooLong[] =
    L"RevuvIrezHall: no crash report: the report folder's path is too long for a report's name "
    L"(MAX_PATH)";

// FOLDERID_LocalAppData, {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}: written out here rather than taken from
// the uuid library for one constant.
constexpr GUID LocalAppDataId = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// Whether path names a folder that exists.
bool IsFolder(const wchar_t* path) noexcept
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Puts extension in place of the last characters of path, which holds a report's name.
void SetExtension(wchar_t (&path)[MAX_PATH], const wchar_t* extension) noexcept
{
    const size_t length = wcslen(path);
    if (length >= ExtensionLength)
        IgnoreResult(wcscpy_s(path + length - ExtensionLength, ExtensionLength + 1, extension));
}

} // namespace

const wchar_t* ReportFolder::Problem() const noexcept
{
    if (Folder[0] != L'\0')
        return nullptr;
    return Unusable != nullptr ? Unusable : NotFound;
}

bool ReportFolder::Locate() noexcept
{
    wchar_t localAppData[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH);
    // A value that does not even fit the buffer leaves no room for a report's name, whether or not it
    // names a folder: the user's choice stands, and there is no report.
    if (length >= MAX_PATH)
    {
        Unusable = TooLong;
        return false;
    }
    if (length > 0 && IsFolder(localAppData))
        return LocateBelow(localAppData);
    return LocateBelowPlatformFolder();
}

bool ReportFolder::LocateBelowPlatformFolder() noexcept
{
    // Looked up by name, from the system folder: shell32 before Windows Vista has no such function. The
    // path is freed with the COM allocator, which shell32 has loaded already.
    using GetKnownFolderPathFn = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
    using TaskMemFreeFn = void(WINAPI*)(void*);
    const UniqueModule shell32(LoadSystemLibrary(L"shell32.dll"));
    const UniqueModule ole32(LoadSystemLibrary(L"ole32.dll"));
    const auto getKnownFolderPath =
        GetModuleExport<GetKnownFolderPathFn>(shell32.get(), "SHGetKnownFolderPath");
    const auto taskMemFree = GetModuleExport<TaskMemFreeFn>(ole32.get(), "CoTaskMemFree");
    wchar_t* path = nullptr;
    if (getKnownFolderPath == nullptr || taskMemFree == nullptr ||
        FAILED(getKnownFolderPath(LocalAppDataId, /* dwFlags */ 0, /* hToken */ nullptr, &path)))
    {
        Unusable = NotFound;
        return false;
    }
    const bool located = LocateBelow(path);
    taskMemFree(path);
    return located;
}

bool ReportFolder::LocateBelow(const wchar_t* base) noexcept
{
    // msvcrt's _snwprintf_s reads a plain %s in a wide format as a wide string, where C99 reads a narrow
    // one; %ls means a wide string in both, and gives the same bytes.
    const int length = _snwprintf_s(Folder, MAX_PATH, _TRUNCATE, L"%ls\\Brannick\\RevuvIrez\\Crashes", base);
    if (length >= 0 && static_cast<size_t>(length) + LongestNameLength < MAX_PATH)
        return true;
    Folder[0] = L'\0';
    Unusable = TooLong;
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

int ReportFolder::FindOldestAfter(const wchar_t* after, wchar_t (&oldest)[MAX_PATH]) const noexcept
{
    oldest[0] = L'\0';
    wchar_t pattern[MAX_PATH] = {};
    IgnoreResult(_snwprintf_s(pattern, MAX_PATH, _TRUNCATE, L"%ls\\*_RevuvIrezHall.txt", Folder));
    WIN32_FIND_DATAW found = {};
    const UniqueFindHandle search(FindFirstFileW(pattern, &found));
    if (!search)
        return 0;
    int count = 0;
    do
    {
        ++count;
        if (wcscmp(found.cFileName, after) > 0 && (oldest[0] == L'\0' || wcscmp(found.cFileName, oldest) < 0))
            IgnoreResult(wcscpy_s(oldest, MAX_PATH, found.cFileName));
    } while (FindNextFileW(search.get(), &found));
    return count;
}

// Names begin with the time, so the oldest sorts first. Each round tries the oldest name after the one
// tried before, so the pruning ends after as many rounds as the folder had summaries, whatever the
// deletions do. A deletion that fails passes over its report; one that succeeds counts even while another
// process holds the file open with delete sharing, which keeps it listed until that process closes it.
void ReportFolder::Prune(int keep) const noexcept
{
    wchar_t oldest[MAX_PATH] = {};
    int count = FindOldestAfter(L"", oldest);
    for (int rounds = count; rounds > 0 && count >= keep && oldest[0] != L'\0'; --rounds)
    {
        wchar_t path[MAX_PATH] = {};
        IgnoreResult(_snwprintf_s(path, MAX_PATH, _TRUNCATE, L"%ls\\%ls", Folder, oldest));
        // The dump goes with its summary; one whose summary stays is kept with it.
        if (DeleteFileW(path))
        {
            --count;
            SetExtension(path, L".dmp");
            IgnoreResult(DeleteFileW(path));
        }
        wchar_t tried[MAX_PATH] = {};
        IgnoreResult(wcscpy_s(tried, MAX_PATH, oldest));
        IgnoreResult(FindOldestAfter(tried, oldest));
    }
}

bool ReportFolder::ReportPath(const SYSTEMTIME& time, DWORD processId, const wchar_t* extension,
                              wchar_t (&path)[MAX_PATH]) const noexcept
{
    if (_snwprintf_s(path, MAX_PATH, _TRUNCATE, L"%ls\\%04u%02u%02u-%02u%02u%02u-%03u_%lu_RevuvIrezHall%ls",
                     Folder, time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                     time.wMilliseconds, processId, extension) >= 0)
        return true;
    path[0] = L'\0';
    return false;
}

} // namespace RevuvIrez
