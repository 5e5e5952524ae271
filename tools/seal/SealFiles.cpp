#include "SealFiles.h"

#include "ConsoleText.h"
#include "HallLayout.h" // FullLongPath, IsBelow
#include "SealJournal.h"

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

void RemovePartials(const std::vector<PendingManifest>& manifests, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        IgnoreResult(
            DeleteFileW((manifests[i].Path + PartialSuffix).c_str())); // the first error is the one reported
}

// Removes the copies made of the previous files before the journal named them.
void RemoveCopies(const std::vector<JournalEntry>& entries)
{
    for (const JournalEntry& entry : entries)
    {
        if (entry.HadPrevious)
            IgnoreResult(DeleteFileW((entry.Path + PreviousSuffix).c_str())); // the first error is reported
    }
}

// Copies the file at path, if there is one, to path + ".previous", flushed, and says in hadPrevious
// whether there was one. A copy, not a move, so that a manifest stays in place until the new one
// replaces it; flushed, since the journal that names it may have to put it back after a crash.
[[nodiscard]] bool KeepPrevious(const std::wstring& path, bool& hadPrevious, DWORD& error)
{
    hadPrevious = !IsMissing(path);
    if (!hadPrevious)
        return true;
    const std::wstring previous = path + PreviousSuffix;
    if (CopyFileW(path.c_str(), previous.c_str(), /* bFailIfExists */ FALSE))
    {
        UniqueHandle copy(CreateFileW(previous.c_str(), GENERIC_WRITE, /* dwShareMode */ 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (copy && FlushFileBuffers(copy.get()))
            return true;
    }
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

// Writes every manifest beside its place and a copy of each file it replaces, the entries of the journal
// in entries. false, said on the standard error, with nothing left behind.
[[nodiscard]] bool Prepare(const std::vector<PendingManifest>& manifests, std::vector<JournalEntry>& entries)
{
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        DWORD error = 0;
        if (!WriteFlushed(manifests[i].Path + PartialSuffix, manifests[i].Stream, error))
        {
            RemovePartials(manifests, 0, i);
            PrintError(L"cannot write " + manifests[i].Path + PartialSuffix + L": " + ErrorText(error) +
                       L"; nothing was written");
            return false;
        }
    }
    for (const PendingManifest& manifest : manifests)
    {
        DWORD error = 0;
        JournalEntry entry;
        // Full, so that the run that settles the journal finds the file from any current folder.
        entry.Path = FullLongPath(manifest.Path);
        if (!KeepPrevious(manifest.Path, entry.HadPrevious, error))
        {
            IgnoreResult(DeleteFileW((manifest.Path + PreviousSuffix).c_str())); // a copy cut short
            RemoveCopies(entries);
            RemovePartials(manifests, 0, manifests.size());
            PrintError(JoinText({L"cannot copy ", manifest.Path, L" to ", manifest.Path, PreviousSuffix,
                                 L": ", ErrorText(error), L"; no manifest was changed"}));
            return false;
        }
        entries.push_back(entry);
    }
    return true;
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

bool OpenManifest(const std::wstring& path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body,
                  int32_t& length, std::wstring& problem)
{
    const ManifestFileRead read = ReadManifestFile(path.c_str(), key, body, length);
    if (read == ManifestFileRead::CannotRead)
    {
        problem = L"cannot read " + path + L": " + ErrorText(GetLastError());
        return false;
    }
    if (read == ManifestFileRead::CannotDecrypt)
    {
        problem = L"cannot decrypt " + path + L": not a manifest, damaged, or sealed under another key";
        return false;
    }
    return true;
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

bool WriteManifests(const std::wstring& folder, const std::vector<PendingManifest>& manifests)
{
    std::vector<JournalEntry> entries;
    if (!Prepare(manifests, entries))
        return false;
    DWORD error = 0;
    if (!WriteJournal(folder, JournalPhase::Prepared, entries, error))
    {
        RemoveCopies(entries);
        RemovePartials(manifests, 0, manifests.size());
        PrintError(L"cannot write the journal " + folder + SealJournalName + L": " + ErrorText(error) +
                   L"; no manifest was changed");
        return false;
    }
    // From here on the journal tells the next run how to put every manifest back, should this one end
    // before the commit point: the host reads them as one set.
    std::wstring failure;
    for (const PendingManifest& manifest : manifests)
    {
        if (!MoveIn(manifest.Path, error))
        {
            failure = JoinText({L"cannot replace ", manifest.Path, L": ", ErrorText(error)});
            break;
        }
    }
    // The commit point: once the journal says so, the next run finishes this one instead.
    if (failure.empty() && !WriteJournal(folder, JournalPhase::Committed, entries, error))
        failure = JoinText({L"cannot write the journal ", folder, SealJournalName, L": ", ErrorText(error)});
    if (!failure.empty())
    {
        const std::wstring notSettled = SettleJournal(folder, JournalPhase::Prepared, entries);
        if (notSettled.empty())
            PrintError(failure + L"; no manifest was changed");
        else
            PrintError(JoinText({failure, L"; and these cannot be put back as they were yet:", notSettled,
                                 L"; ", RecoveryText(folder)}));
        return false;
    }
    // A copy or the journal left behind changes nothing the host reads, and the run itself succeeded;
    // verify names them, and the next run removes them.
    if (const std::wstring notSettled = SettleJournal(folder, JournalPhase::Committed, entries);
        !notSettled.empty())
        PrintError(L"warning: every manifest is in place, but these cannot be removed:" + notSettled);
    return true;
}

} // namespace RevuvIrez
