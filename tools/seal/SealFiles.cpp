#include "SealFiles.h"

#include "ConsoleText.h"
#include "ShownText.h"
#include "HallLayout.h" // FullLongPath, IsBelow

#include "manifest/ManifestLoader.h"
#include "util/BoundedText.h" // IsRelativePath
#include "util/IgnoreResult.h"
#include "util/TextJoin.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cwchar>

namespace RevuvIrez
{

namespace
{
std::wstring ErrorText(DWORD error)
{
    return SystemErrorText(error);
}

constexpr wchar_t PartialSuffix[] = L".partial";

// Writes bytes to path + ".partial". The write's error is kept in error.
[[nodiscard]] bool WritePartial(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD& error)
{
    const std::wstring partial = path + PartialSuffix;
    UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, /* dwShareMode */ 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        error = GetLastError();
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get()))
    {
        error = GetLastError();
        file.reset();
        // The write's error is the one reported; a partial file left behind is replaced next time.
        IgnoreResult(DeleteFileW(partial.c_str()));
        return false;
    }
    return true;
}

void RemovePartials(const std::vector<PendingManifest>& manifests, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        IgnoreResult(
            DeleteFileW((manifests[i].Path + PartialSuffix).c_str())); // the first error is the one reported
}

// Beside each manifest that had one, the copy of the file it replaced, until the run is over.
constexpr wchar_t PreviousSuffix[] = L".previous";
// Said of the manifests whose new contents stay because the old ones cannot be put back.
constexpr wchar_t NotPutBackText[] = L"; and what these held cannot be put back, so they keep the new "
                                     L"manifest (a previous one stays beside it as ";

// A manifest moved into its place, and whether a file was there before it (its copy is path +
// ".previous") or none.
struct MovedManifest
{
    const std::wstring* Path;
    bool HadPrevious;
};

// Copies the file at path, if there is one, to path + ".previous" and says in hadPrevious whether there
// was one. A copy, not a move, so that a manifest stays in place until the new one replaces it.
[[nodiscard]] bool KeepPrevious(const std::wstring& path, bool& hadPrevious, DWORD& error)
{
    hadPrevious = !IsMissing(path);
    if (!hadPrevious || CopyFileW(path.c_str(), (path + PreviousSuffix).c_str(), /* bFailIfExists */ FALSE))
        return true;
    error = GetLastError();
    return false;
}

// Moves the new manifest written beside path into its place.
[[nodiscard]] bool MoveIn(const std::wstring& path, DWORD& error)
{
    if (MoveFileExW((path + PartialSuffix).c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = GetLastError();
    return false;
}

// Puts back, last first, what each moved manifest replaced: the previous file, or no file. The paths
// that could not be put back, each with its error, for the message; a previous file that cannot be
// moved back stays beside its path as path + ".previous".
std::wstring PutBack(const std::vector<MovedManifest>& moved)
{
    std::wstring failed;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
    {
        const std::wstring& path = *it->Path;
        const bool putBack = it->HadPrevious
                                 ? MoveFileExW((path + PreviousSuffix).c_str(), path.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE
                                 : DeleteFileW(path.c_str()) != FALSE;
        if (!putBack)
            failed += L" " + path + L" [" + ErrorText(GetLastError()) + L"]";
    }
    return failed;
}

// Removes the copies of the previous files once they are no longer needed.
void RemovePrevious(const std::vector<MovedManifest>& moved)
{
    for (const MovedManifest& manifest : moved)
    {
        const std::wstring previous = *manifest.Path + PreviousSuffix;
        // A copy left behind changes nothing the host reads, and the run itself succeeded.
        if (manifest.HadPrevious && !DeleteFileW(previous.c_str()))
            PrintError(L"warning: cannot remove " + previous + L": " + ErrorText(GetLastError()));
    }
}
} // namespace

namespace
{
// Whether a part of a path holds a character that no Windows file name holds. The wildcards among
// them would make the look-up below find some other file.
[[nodiscard]] bool HoldsForbiddenCharacter(const std::wstring& path) noexcept
{
    for (const wchar_t unit : path)
    {
        if (unit < 0x20 || wcschr(L"*?\"<>|", unit) != nullptr)
            return true;
    }
    return false;
}

// The name the file system holds the last part of path by; empty when there is no such file or folder.
std::wstring NameOnDisk(const std::wstring& path)
{
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::wstring();
    IgnoreResult(FindClose(search));
    return found.cFileName;
}
} // namespace

namespace
{
// The refusal of an argument that is not relative or holds a character no file name holds; empty for
// one that may name a file below the root. given gets the argument with "/" turned into "\\".
std::wstring ArgumentProblem(const std::wstring& argument, std::wstring& given)
{
    given = argument;
    for (wchar_t& unit : given)
    {
        if (unit == L'/')
            unit = L'\\';
    }
    if (given.empty() || !IsRelativePath(given.c_str()))
        return L"is not a path of a file below the --dir folder";
    if (HoldsForbiddenCharacter(given))
        return L"holds a character that no file name holds (a control character or one of * ? \" < > |)";
    return std::wstring();
}

// Where the parts below base begin in a full path below it.
size_t PartsStart(const std::wstring& base) noexcept
{
    return base.size() + (base.back() == L'\\' ? 0 : 1);
}

// The record path of full, a full path below base, part by part as the file system holds each name;
// from the first part that does not exist on, the parts as full spells them.
std::wstring NamesOnDisk(const std::wstring& base, const std::wstring& full)
{
    std::wstring path;
    std::wstring resolved = base;
    size_t start = PartsStart(base);
    for (;;)
    {
        const size_t end = full.find(L'\\', start);
        const std::wstring part =
            full.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        const std::wstring onDisk = NameOnDisk(JoinText({resolved, L"\\", part}));
        if (onDisk.empty())
        {
            // Missing: kept as resolved so far, for the analysis to name the missing file.
            return path + full.substr(start);
        }
        path += onDisk;
        resolved += L"\\" + onDisk;
        if (end == std::wstring::npos)
            return path;
        path += L'\\';
        start = end + 1;
    }
}
} // namespace

bool ResolveRecordPath(const std::wstring& root, const std::wstring& argument, std::wstring& path,
                       std::wstring& problem)
{
    path.clear();
    std::wstring given;
    problem = ArgumentProblem(argument, given);
    if (!problem.empty())
        return false;
    // Windows resolves "." and "..", doubled separators and a last part's trailing blanks and dots
    // before it opens a file; the record must hold the path it opens.
    const std::wstring base = FullLongPath(root);
    const std::wstring full = FullLongPath(base + L"\\" + given);
    if (!IsBelow(full, base) || full.size() <= base.size() + 1)
    {
        problem = L"is not a path of a file below the --dir folder (it resolves to " + full + L")";
        return false;
    }
    path = NamesOnDisk(base, full);
    return true;
}

RecordPathResolver::RecordPathResolver(const std::wstring& root) : Root(root), Base(FullLongPath(root)) {}

bool RecordPathResolver::Resolve(const std::wstring& argument, std::wstring& path, std::wstring& problem)
{
    path.clear();
    std::wstring given;
    problem = ArgumentProblem(argument, given);
    if (!problem.empty())
        return false;
    // As ResolveRecordPath, but the long form is not asked for: a full path that is below the root as
    // text is below it in its long form as well (the root's is its long form already), and the names
    // on disk come part by part all the same. Anything else (an 8.3 name that leads back into the root,
    // a path out of it) takes the whole way.
    std::wstring full = FullPathName(Base + L"\\" + given);
    if (full.size() > 2 && full.back() == L'\\')
        full.pop_back();
    if (!IsBelow(full, Base) || full.size() <= Base.size() + 1)
        return ResolveRecordPath(Root, argument, path, problem);
    const size_t start = PartsStart(Base);
    const size_t separator = full.rfind(L'\\');
    const Folder folder = separator < start ? Folder() : FolderOf(full.substr(start, separator - start));
    path = PartOf(folder, full.substr(separator + 1)).Path;
    return true;
}

RecordPathResolver::Folder RecordPathResolver::PartOf(const Folder& folder, const std::wstring& name)
{
    Folder part;
    part.Missing = folder.Missing;
    if (!part.Missing)
    {
        const std::wstring dir = folder.Path.empty() ? Base : JoinText({Base, L"\\", folder.Path});
        part.Path = ListingOf(dir).Find(name);
        if (part.Path.empty())
            part.Path = NameOnDisk(JoinText({dir, L"\\", name}));
        part.Missing = part.Path.empty();
    }
    if (part.Missing)
        part.Path = name;
    if (!folder.Path.empty())
        part.Path = JoinText({folder.Path, L"\\", part.Path});
    return part;
}

const RecordPathResolver::Folder& RecordPathResolver::FolderOf(const std::wstring& relative)
{
    const auto known = Folders.find(relative);
    if (known != Folders.end())
        return known->second;
    const size_t separator = relative.rfind(L'\\');
    const Folder parent =
        separator == std::wstring::npos ? Folder() : FolderOf(relative.substr(0, separator));
    Folder folder =
        PartOf(parent, separator == std::wstring::npos ? relative : relative.substr(separator + 1));
    return Folders.emplace(relative, std::move(folder)).first->second;
}

const FolderListing& RecordPathResolver::ListingOf(const std::wstring& dir)
{
    auto listed = Listings.find(dir);
    if (listed == Listings.end())
        listed = Listings.emplace(dir, FolderListing(dir)).first;
    return listed->second;
}

bool FolderListing::NoCaseLess::operator()(const std::wstring& left, const std::wstring& right) const noexcept
{
    return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), /* bIgnoreCase */ TRUE) == CSTR_LESS_THAN;
}

FolderListing::FolderListing(const std::wstring& dir)
{
    WIN32_FIND_DATAW entry = {};
    UniqueFindHandle find(FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoStandard, &entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
        return;
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        Add(name, name);
        if (entry.cAlternateFileName[0] != L'\0')
            Add(entry.cAlternateFileName, name);
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        Names.clear(); // a part of the folder unseen: each name is asked for on its own
}

void FolderListing::Add(const std::wstring& key, const std::wstring& name)
{
    const auto added = Names.emplace(key, Entry{name, false});
    if (!added.second && added.first->second.Name != name)
        added.first->second.Ambiguous = true;
}

std::wstring FolderListing::Find(const std::wstring& name) const
{
    const auto found = Names.find(name);
    return found == Names.end() || found->second.Ambiguous ? std::wstring() : found->second.Name;
}

std::wstring FileProblem(const std::wstring& path)
{
    // Opened as the host's analyzer opens it: letting others read, nothing more.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return L"not a readable PE file";
    const DWORD error = GetLastError();
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return L"no such file";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"held open by another process that lets no one read it, or is writing it: " +
               ErrorText(error);
    case ERROR_ACCESS_DENIED:
        return L"access denied: " + ErrorText(error);
    default:
        return L"cannot be opened: " + ErrorText(error);
    }
}

bool IsMissing(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsZeroDigest(const uint8_t digest[16]) noexcept
{
    for (int i = 0; i < 16; ++i)
    {
        if (digest[i] != 0)
            return false;
    }
    return true;
}

bool IsEmptyCodeDigest(const uint8_t digest[16]) noexcept
{
    // MD5 of empty input (RFC 1321, appendix A.5).
    static constexpr uint8_t EmptyInputMd5[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                                  0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    for (int i = 0; i < 16; ++i)
    {
        if (digest[i] != EmptyInputMd5[i])
            return false;
    }
    return true;
}

int OpenManifest(const std::wstring& path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body,
                 int32_t& length)
{
    const ManifestFileRead read = ReadManifestFile(path.c_str(), key, body, length);
    if (read == ManifestFileRead::CannotRead)
    {
        PrintError(L"cannot read " + path + L": " + ErrorText(GetLastError()));
        return 0;
    }
    if (read == ManifestFileRead::CannotDecrypt)
    {
        PrintError(L"cannot decrypt " + path + L": not a manifest, damaged, or sealed under another key");
        return 0;
    }
    return 1;
}

std::wstring EarlyEndText(const std::wstring& path, const ManifestHead& head)
{
    if (!head.VersionRead)
        return path + L" ends before its version";
    if (!head.CountRead)
        return path + L" ends before its record count";
    return path + L" ends early: " + std::to_wstring(head.RecordsRead) + L" of " +
           std::to_wstring(head.Count) + L" records read";
}

bool WriteManifests(const std::vector<PendingManifest>& manifests)
{
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        DWORD error = 0;
        if (!WritePartial(manifests[i].Path, manifests[i].Stream, error))
        {
            RemovePartials(manifests, 0, i);
            PrintError(L"cannot write " + manifests[i].Path + PartialSuffix + L": " + ErrorText(error) +
                       L"; nothing was written");
            return false;
        }
    }
    // Every manifest in place, or each one put back as it was: the host reads them as one set.
    std::vector<MovedManifest> moved;
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        const std::wstring& path = manifests[i].Path;
        DWORD error = 0;
        bool hadPrevious = false;
        const bool kept = KeepPrevious(path, hadPrevious, error);
        if (!kept || !MoveIn(path, error))
        {
            if (kept && hadPrevious)
                IgnoreResult(
                    DeleteFileW((path + PreviousSuffix).c_str())); // nothing replaced it: no copy is needed
            RemovePartials(manifests, i, manifests.size());
            const std::wstring notPutBack = PutBack(moved);
            const std::wstring failure =
                kept ? JoinText({L"cannot replace ", path})
                     : JoinText({L"cannot copy ", path, L" to ", path, PreviousSuffix});
            if (notPutBack.empty())
                PrintError(JoinText({failure, L": ", ErrorText(error), L"; no manifest was changed"}));
            else
                PrintError(JoinText(
                    {failure, L": ", ErrorText(error), NotPutBackText, PreviousSuffix, L"):", notPutBack}));
            return false;
        }
        moved.push_back({&path, hadPrevious});
    }
    RemovePrevious(moved);
    for (const PendingManifest& manifest : manifests)
        PrintLine(ShownText(manifest.Written.empty()
                                ? L"sealed " + std::to_wstring(manifest.RecordCount) +
                                      (manifest.RecordCount == 1 ? L" file into " : L" files into ") +
                                      manifest.Path
                                : manifest.Written));
    return true;
}

} // namespace RevuvIrez
