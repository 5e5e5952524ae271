#include "Files.h"

#include "Utf8Text.h"
#include "util/UniqueHandle.h"

#include <gtest/gtest.h>
#include <shlobj.h> // SHGetKnownFolderPath

#include <algorithm>
#include <atomic>
#include <new>

namespace TestHarness
{

using RevuvIrez::UniqueFindHandle;
using RevuvIrez::UniqueHandle;

namespace
{
// The most one ReadFile call is asked for: its count is a DWORD.
constexpr DWORD ReadChunk = 1u << 30;
} // namespace

std::wstring ExeDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.rfind(L'\\'));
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
        Folder = base + L"\\rvt_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(counter++);
        if (CreateDirectoryW(Folder.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            ADD_FAILURE() << "CreateDirectoryW failed with error " << GetLastError();
            break;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(Folder);
}

void MakeDirs(const std::wstring& dir)
{
    for (size_t pos = dir.find(L'\\', 3);; pos = dir.find(L'\\', pos + 1))
    {
        // Folders that exist already fail with ERROR_ALREADY_EXISTS; a folder that could not be made
        // shows in the writes that follow, which fail the test.
        (void)CreateDirectoryW(dir.substr(0, pos).c_str(), nullptr);
        if (pos == std::wstring::npos)
            break;
    }
}

void RemoveTree(const std::wstring& dir)
{
    // A cleanup: what cannot be removed stays behind in %TEMP%, which fails nothing.
    (void)ForEachEntry(dir + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring path = dir + L"\\" + entry.cFileName;
        // A link to a folder is removed as a link, never entered: what it points at is not the tree's.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        {
            (void)RemoveDirectoryW(path.c_str());
            return;
        }
        (void)SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(path);
        else
            (void)DeleteFileW(path.c_str());
    });
    (void)RemoveDirectoryW(dir.c_str());
}

void CopyFileTo(const std::wstring& from, const std::wstring& to)
{
    MakeDirs(to.substr(0, to.rfind(L'\\')));
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
    {
        const DWORD error = GetLastError();
        ADD_FAILURE() << "cannot copy " << Narrow(from) << " to " << Narrow(to) << ": error " << error;
    }
}

void CopyTree(const std::wstring& from, const std::wstring& to)
{
    MakeDirs(to);
    const bool listed = ForEachEntry(from + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring name = entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileTo(from + L"\\" + name, to + L"\\" + name);
    });
    if (!listed)
        ADD_FAILURE() << "cannot list " << Narrow(from);
}

void DeleteIfPresent(const std::wstring& path)
{
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
        ADD_FAILURE() << "cannot delete " << Narrow(path) << ": error " << GetLastError();
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    std::vector<unsigned char> bytes;
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            ADD_FAILURE() << "cannot open " << Narrow(path) << " to read it: error " << error;
        return bytes;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size))
    {
        ADD_FAILURE() << "cannot read the size of " << Narrow(path) << ": error " << GetLastError();
        return bytes;
    }
    // In this 32-bit process a vector holds less than 2 GiB, and a size from 4 GiB up would wrap.
    if (static_cast<unsigned long long>(size.QuadPart) > bytes.max_size())
    {
        ADD_FAILURE() << Narrow(path) << " has " << size.QuadPart << " bytes, more than the "
                      << bytes.max_size() << " that a test process can read at once";
        return bytes;
    }
    try
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
    }
    catch (const std::bad_alloc&)
    {
        ADD_FAILURE() << "no memory for the " << size.QuadPart << " bytes of " << Narrow(path);
        return std::vector<unsigned char>();
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, ReadChunk));
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr))
        {
            ADD_FAILURE() << "reading " << Narrow(path) << " failed after " << done << " of " << bytes.size()
                          << " bytes: error " << GetLastError();
            return std::vector<unsigned char>();
        }
        if (read == 0)
        {
            ADD_FAILURE() << Narrow(path) << " ended after " << done << " of the " << bytes.size()
                          << " bytes its size gave";
            return std::vector<unsigned char>();
        }
        done += read;
    }
    return bytes;
}

std::string ReadText(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    MakeDirs(path.substr(0, path.rfind(L'\\')));
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        ADD_FAILURE() << "cannot write " << Narrow(path) << ": error " << GetLastError();
        return;
    }
    DWORD written = 0;
    if (!bytes.empty() &&
        (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
         written != bytes.size()))
        ADD_FAILURE() << "wrote " << written << " of " << bytes.size() << " bytes to " << Narrow(path)
                      << ": error " << GetLastError();
}

void WriteText(const std::wstring& path, const std::string& text)
{
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

bool ForEachEntry(const std::wstring& pattern,
                  const std::function<void(const WIN32_FIND_DATAW& entry)>& visit)
{
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle find(FindFirstFileW(pattern.c_str(), &entry));
    if (!find)
        return false;
    do
    {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            visit(entry);
    } while (FindNextFileW(find.get(), &entry));
    return true;
}

std::vector<std::wstring> FolderEntries(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    if (!ForEachEntry(dir + L"\\*", [&](const WIN32_FIND_DATAW& entry) { names.push_back(entry.cFileName); }))
        ADD_FAILURE() << "cannot list " << Narrow(dir) << ": error " << GetLastError();
    return names;
}

FILETIME FileTimeAfter(const FILETIME& time, unsigned long long ticks)
{
    ULARGE_INTEGER value = {{time.dwLowDateTime, time.dwHighDateTime}};
    value.QuadPart += ticks;
    return FILETIME{value.LowPart, value.HighPart};
}

void SetLastWriteTime(const std::wstring& path, const FILETIME& lastWrite)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    ASSERT_TRUE(file) << "cannot open " << Narrow(path) << ": error " << GetLastError();
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &lastWrite))
        << "cannot set the time of " << Narrow(path) << ": error " << GetLastError();
}

void ReplaceFileAt(const std::wstring& staging, const std::wstring& target, const std::string& text,
                   const FILETIME& lastWrite, int attempts)
{
    WriteText(staging, text);
    ASSERT_NO_FATAL_FAILURE(SetLastWriteTime(staging, lastWrite));
    for (int attempt = 1; !MoveFileExW(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING); ++attempt)
    {
        const DWORD error = GetLastError();
        ASSERT_LT(attempt, attempts) << Narrow(target) << " could not be replaced: error " << error;
        Sleep(1);
    }
}

const std::vector<unsigned char> FolderMark = {'<', 'd', 'i', 'r', '>'};

namespace
{
void AddFiles(const std::wstring& root, const std::wstring& relative,
              const std::vector<std::wstring>& leftOut, bool withTimes, FileTree& files)
{
    (void)ForEachEntry(root + relative + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring path = relative + L"\\" + entry.cFileName;
        if (std::find(leftOut.begin(), leftOut.end(), path) != leftOut.end())
            return;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            files[path] = FolderMark;
            AddFiles(root, path, leftOut, withTimes, files);
        }
        else
        {
            std::vector<unsigned char>& bytes = files[path] = ReadBytes(root + path);
            if (withTimes)
            {
                const auto* time = reinterpret_cast<const unsigned char*>(&entry.ftLastWriteTime);
                bytes.insert(bytes.end(), time, time + sizeof(entry.ftLastWriteTime));
            }
        }
    });
}
} // namespace

FileTree SnapshotTree(const std::wstring& root, const std::vector<std::wstring>& leftOut)
{
    FileTree files;
    AddFiles(root, L"", leftOut, false, files);
    return files;
}

FileTree SnapshotTreeWithTimes(const std::wstring& root, const std::vector<std::wstring>& leftOut)
{
    FileTree files;
    AddFiles(root, L"", leftOut, true, files);
    return files;
}

std::wstring PlatformLocalAppData()
{
    wchar_t* path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
    {
        ADD_FAILURE() << "the shell gives no local application data folder";
        return L"";
    }
    const std::wstring folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::wstring FolderOfLength(const std::wstring& top, size_t length)
{
    std::wstring dir = top;
    if (length < top.size() + 2)
    {
        ADD_FAILURE() << "a folder of " << length << " characters cannot lie below " << Narrow(top);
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

void ExpectSameFiles(const FileTree& before, const FileTree& after, const std::string& scenario)
{
    for (const auto& [path, bytes] : before)
    {
        const auto found = after.find(path);
        if (found == after.end())
            ADD_FAILURE() << scenario << ": " << Narrow(path) << " is gone";
        else if (found->second != bytes)
            ADD_FAILURE() << scenario << ": " << Narrow(path) << " changed";
    }
    for (const auto& entry : after)
    {
        if (before.count(entry.first) == 0)
            ADD_FAILURE() << scenario << ": " << Narrow(entry.first) << " appeared";
    }
}

} // namespace TestHarness
