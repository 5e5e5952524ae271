// Files and folders for tests: temporary folders, whole-file reads and writes that fail the test when
// they cannot be done, folder listings, copies and last-write times.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TestHarness
{

// The directory of the running test program, without a trailing backslash.
std::wstring ExeDir();

// A fresh folder below %TEMP%, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's full path, without a trailing backslash.
    const std::wstring& Path() const { return Folder; }
    // Path() + "\" + relative.
    std::wstring operator/(const std::wstring& relative) const { return Folder + L"\\" + relative; }

private:
    std::wstring Folder;
};

// Creates every missing folder of a directory path.
void MakeDirs(const std::wstring& dir);
// Removes a folder and everything in it, as far as it can (a cleanup: nothing fails the test). Links to
// folders below it are removed as links (where the platform can) and never followed.
void RemoveTree(const std::wstring& dir);
// Copies one file, creating the destination's folders; fails the test when it cannot.
void CopyFileTo(const std::wstring& from, const std::wstring& to);
// Copies a folder tree; fails the test for what it cannot list or copy.
void CopyTree(const std::wstring& from, const std::wstring& to);
// Deletes a file if there is one; fails the test when one is there and stays.
void DeleteIfPresent(const std::wstring& path);
// True when a file or folder of that path exists.
[[nodiscard]] bool FileExists(const std::wstring& path);

// The whole file, or nothing for a file that does not exist. Fails the test (and gives nothing) when
// the file exists but cannot be opened, when it is too large for this process to hold (a 32-bit
// process: its size is never cut to the low 32 bits) and when a read fails or ends early.
std::vector<unsigned char> ReadBytes(const std::wstring& path);
// ReadBytes as text.
std::string ReadText(const std::wstring& path);
// Writes the whole file anew, creating the folders of its path; fails the test when it cannot.
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
// WriteBytes of text.
void WriteText(const std::wstring& path, const std::string& text);

// Calls visit for each entry that FindFirstFileW finds for pattern (a folder and a wildcard, such as
// "C:\dir\*.log"), "." and ".." left out; false when the pattern finds nothing or the folder cannot be
// listed.
[[nodiscard]] bool ForEachEntry(const std::wstring& pattern,
                                const std::function<void(const WIN32_FIND_DATAW& entry)>& visit);
// The names of the files and folders in dir; fails the test (and gives none) when dir cannot be listed.
std::vector<std::wstring> FolderEntries(const std::wstring& dir);

// Every file and folder below a folder, by its path relative to it ("\\Common\\Scribo.dll"), with the
// bytes of each file and FolderMark for each folder.
using FileTree = std::map<std::wstring, std::vector<unsigned char>>;
extern const std::vector<unsigned char> FolderMark;
// The tree below root, without the relative paths in leftOut (and what lies below them). A folder that
// cannot be listed shows as one without entries, which a comparison reports.
FileTree SnapshotTree(const std::wstring& root, const std::vector<std::wstring>& leftOut = {});
// SnapshotTree with each file's last-write time after its bytes, so that a comparison sees a file that
// was written anew with the same bytes too.
FileTree SnapshotTreeWithTimes(const std::wstring& root, const std::vector<std::wstring>& leftOut = {});
// Names each path that is gone, changed or appeared from before to after (without printing the bytes).
void ExpectSameFiles(const FileTree& before, const FileTree& after, const std::string& scenario);

// The platform's local application data folder (FOLDERID_LocalAppData) for this process's user, as the
// shell gives it; fails the test (and gives nothing) when the shell gives none.
std::wstring PlatformLocalAppData();

// A folder below top whose full path has exactly length characters: folders named "nnn...", each name
// at most 100 characters long.
std::wstring FolderOfLength(const std::wstring& top, size_t length);

// time moved forward by ticks of 100 ns, the unit of FILETIME.
FILETIME FileTimeAfter(const FILETIME& time, unsigned long long ticks);
// Sets the last-write time of an existing file; fails the test (fatally) when it cannot.
void SetLastWriteTime(const std::wstring& path, const FILETIME& lastWrite);
// Replaces target by text in one rename from staging, so that a watcher never sees it half written,
// with lastWrite as its last-write time. A rename that fails is tried again a millisecond later, up to
// attempts tries in all, as an editor would. Fails the test (fatally) when it cannot.
void ReplaceFileAt(const std::wstring& staging, const std::wstring& target, const std::string& text,
                   const FILETIME& lastWrite, int attempts = 1);

} // namespace TestHarness
