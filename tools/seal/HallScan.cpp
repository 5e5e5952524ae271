#include "HallScan.h"

#include "ConsoleText.h"
#include "HallLayout.h" // SamePath
#include "ParallelWork.h"
#include "ScanMeasure.h"
#include "SealFiles.h" // FileProblem

#include "manifest/PEImage.h" // ReadNtHeadersOffset, HasNtSignature
#include "trust/TrustLookupKey.h"
#include "util/NoThrow.h"
#include "util/TextJoin.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

namespace RevuvIrez
{

namespace
{
[[nodiscard]] bool IsSkipped(const std::wstring& dir, const ScanLimits& limits)
{
    return std::any_of(limits.SkippedDirs.begin(), limits.SkippedDirs.end(),
                       [&dir](const std::wstring& skipped) { return SamePath(dir, skipped); });
}
} // namespace

bool LooksLikePEFile(const std::wstring& path, bool& isPE, std::wstring& problem)
{
    isPE = false;
    // Any sharing: this only looks, and a file that others write is still found (and the analysis,
    // which lets only readers in, then says why it cannot be read).
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        problem = FileProblem(path);
        return false;
    }
    uint8_t dosHeader[DosHeaderLength] = {};
    DWORD read = 0;
    if (!ReadAt(file.get(), 0, dosHeader, sizeof(dosHeader), read))
    {
        problem = L"cannot be read: " + SystemErrorText(GetLastError());
        return false;
    }
    uint32_t ntOffset = 0;
    if (!ReadNtHeadersOffset(dosHeader, read, ntOffset))
        return true;
    uint8_t signature[NtSignatureLength] = {};
    if (!ReadAt(file.get(), ntOffset, signature, sizeof(signature), read))
    {
        problem = L"cannot be read: " + SystemErrorText(GetLastError());
        return false;
    }
    isPE = HasNtSignature(signature, read);
    return true;
}

namespace
{
// What looking at one file of a folder gave.
struct LookedAt
{
    bool Done = false; // false: the look could not be had (out of memory), and is taken again
    bool Readable = false;
    bool IsPE = false;
    bool Measured = false;
    FileMeasurement Measurement;
    std::wstring Problem; // unless Readable, why not, as LooksLikePEFile says it
};

// Looks at the file at path as findings ask: it is opened as the host's analyzer opens it, and
// measured there when findings collect measurements, or looked at as LooksLikePEFile does where that
// open is refused or cannot read it whole.
LookedAt LookAt(const std::wstring& path, const ScanFindings& findings) noexcept
{
    LookedAt looked;
    looked.Done = NoThrow([&] {
        ScannedFile scanned;
        if (ScanAndMeasure(path, findings.Measured != nullptr, scanned))
        {
            looked.Readable = true;
            looked.IsPE = scanned.IsPE;
            looked.Measured = scanned.Measured;
            looked.Measurement = scanned.Measurement;
            return;
        }
        looked.Readable = LooksLikePEFile(path, looked.IsPE, looked.Problem);
    });
    return looked;
}

// One entry of a folder's listing.
struct ListedEntry
{
    std::wstring Relative; // below the scan's root
    DWORD Attributes;
    bool KnownPE = false; // one of findings' known PE files: not opened (marked once they are known)
};

// The entries of one folder that the excludes leave in, in the listing's order.
struct ListedFolder
{
    std::vector<ListedEntry> Entries;
    DWORD End = ERROR_NO_MORE_FILES; // the error the listing ended with: this one when it came to its end
};

// Lists the folder relativeDir below root into folder. false, with why in problem, when it cannot be
// listed at all.
[[nodiscard]] bool ListFolder(const std::wstring& root, const std::wstring& relativeDir,
                              const ScanLimits& limits, ListedFolder& folder, std::wstring& problem)
{
    const std::wstring dir = relativeDir.empty() ? root : JoinText({root, L"\\", relativeDir});
    WIN32_FIND_DATAW entry = {};
    UniqueFindHandle find(FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
    {
        problem = JoinText({dir, L": the folder cannot be listed: ", SystemErrorText(GetLastError())});
        return false;
    }
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring relative = relativeDir.empty() ? name : JoinText({relativeDir, L"\\", name});
        if (AnyExcludes(limits.Excludes, relative))
            continue;
        folder.Entries.push_back({relative, entry.dwFileAttributes});
    } while (FindNextFileW(find.get(), &entry));
    folder.End = GetLastError();
    return true;
}

// The folders of a scan in the order the scan takes them, each with its listing; the last one may be
// where the scan stops.
struct ScanOrder
{
    std::vector<ListedFolder> Folders;
    std::vector<std::wstring> RelativeDirs; // each folder's path below the root; "" is the root
    std::wstring Problem;                   // why the folder after the last could not be listed, or empty
};

// Lists every folder below root that the scan enters, in the order it takes them: the last listed
// first (as a stack), each folder's subfolders in its listing's order. Stops at a folder that cannot be
// listed (its reason in order.Problem) and after one that cannot be listed to its end.
void ListFolders(const std::wstring& root, const ScanLimits& limits, ScanOrder& order)
{
    std::vector<std::wstring> pending = {std::wstring()};
    while (!pending.empty())
    {
        std::wstring relativeDir = std::move(pending.back());
        pending.pop_back();
        ListedFolder folder;
        if (!ListFolder(root, relativeDir, limits, folder, order.Problem))
            return;
        for (const ListedEntry& listed : folder.Entries)
        {
            if ((listed.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (listed.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                !IsSkipped(JoinText({root, L"\\", listed.Relative}), limits))
                pending.push_back(listed.Relative);
        }
        const bool ended = folder.End == ERROR_NO_MORE_FILES;
        order.Folders.push_back(std::move(folder));
        order.RelativeDirs.push_back(std::move(relativeDir));
        if (!ended)
            return;
    }
}

// Marks the files of the folders below root that findings knows as PE files, and adds every other file
// to those a look is taken of.
void AddFilesToLook(const std::wstring& root, const ScanFindings& findings,
                    std::vector<ListedFolder>& folders, std::vector<const ListedEntry*>& files)
{
    for (ListedFolder& folder : folders)
    {
        for (ListedEntry& entry : folder.Entries)
        {
            if ((entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                continue;
            entry.KnownPE = findings.KnownPE != nullptr && findings.KnownPE->count(NormalizeTrustLookupKey(
                                                               JoinText({root, L"\\", entry.Relative}))) != 0;
            if (!entry.KnownPE)
                files.push_back(&entry);
        }
    }
}

// The PE files of one scan, from its folders and the looks at their files (taken in the same order as
// AddFilesToLook gives them), as FindPEFiles tells them.
[[nodiscard]] bool TakeFindings(const std::wstring& root, const ScanOrder& order,
                                std::vector<LookedAt>& looked, const ScanFindings& findings,
                                std::vector<std::wstring>& recordPaths, std::wstring& problem)
{
    // The files are taken folder by folder in the listings' order, so that the first one that cannot be
    // read stops the scan as it did when each was looked at in turn.
    std::vector<std::wstring> found;
    size_t file = 0;
    for (size_t f = 0; f < order.Folders.size(); ++f)
    {
        const ListedFolder& folder = order.Folders[f];
        for (const ListedEntry& listed : folder.Entries)
        {
            const std::wstring path = JoinText({root, L"\\", listed.Relative});
            if ((listed.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            {
                if ((listed.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                    PrintError(JoinText({L"warning: ", path, L" is a link to a folder; not followed"}));
                continue;
            }
            if (listed.KnownPE)
            {
                found.push_back(listed.Relative);
                continue;
            }
            LookedAt& it = looked[file++];
            if (!it.Done)
                it = LookAt(path, findings);
            if (!it.Done)
                throw std::bad_alloc(); // as the look itself would have
            if (!it.Readable)
            {
                problem = JoinText({path, L": ", it.Problem});
                return false;
            }
            if (it.Measured)
                findings.Measured->emplace(listed.Relative, it.Measurement);
            if (it.IsPE)
                found.push_back(listed.Relative);
        }
        if (folder.End != ERROR_NO_MORE_FILES)
        {
            const std::wstring& relativeDir = order.RelativeDirs[f];
            problem = JoinText({relativeDir.empty() ? root : JoinText({root, L"\\", relativeDir}),
                                L": the folder cannot be listed to its end: ", SystemErrorText(folder.End)});
            return false;
        }
    }
    if (!order.Problem.empty())
    {
        problem = order.Problem;
        return false;
    }
    std::sort(found.begin(), found.end());
    recordPaths.insert(recordPaths.end(), found.begin(), found.end());
    return true;
}
} // namespace

// One scan of a set: its folders, and the looks at their files once they are taken.
struct ScanSet::Scan
{
    std::wstring Root;
    ScanLimits Limits;
    ScanFindings Findings;
    ScanOrder Order;
    std::vector<LookedAt> Looked;
};

ScanSet::ScanSet() = default;
ScanSet::~ScanSet() = default;

size_t ScanSet::Add(const std::wstring& root, const ScanLimits& limits, const ScanFindings& findings)
{
    Scans.push_back(std::make_unique<Scan>());
    Scan& scan = *Scans.back();
    scan.Root = root;
    scan.Limits = limits;
    scan.Findings = findings;
    return Scans.size() - 1;
}

void ScanSet::List()
{
    // A listing that ran out of memory part of the way is started again.
    for (const std::unique_ptr<Scan>& scan : Scans)
    {
        scan->Order = ScanOrder();
        ListFolders(scan->Root, scan->Limits, scan->Order);
    }
    Listed = true;
}

void ScanSet::Look()
{
    // Every folder of every scan is listed first, then the files of them all looked at at once: the
    // threads start once, and no folder's last file keeps the others waiting.
    if (!Listed)
        List();
    std::vector<const ListedEntry*> files;
    std::vector<Scan*> owners; // the scan of each file
    for (const std::unique_ptr<Scan>& scan : Scans)
    {
        scan->Looked.clear();
        AddFilesToLook(scan->Root, scan->Findings, scan->Order.Folders, files);
        owners.resize(files.size(), scan.get());
    }
    std::vector<LookedAt> looked(files.size());
    ForEachInParallel(files.size(), [&](size_t i) noexcept {
        looked[i] = LookAt(JoinText({owners[i]->Root, L"\\", files[i]->Relative}), owners[i]->Findings);
    });
    // Each scan's looks in its files' order, as TakeFindings takes them.
    for (size_t i = 0; i < files.size(); ++i)
        owners[i]->Looked.push_back(std::move(looked[i]));
}

bool ScanSet::Take(size_t scan, std::vector<std::wstring>& recordPaths, std::wstring& problem)
{
    Scan& taken = *Scans.at(scan);
    return TakeFindings(taken.Root, taken.Order, taken.Looked, taken.Findings, recordPaths, problem);
}

bool FindPEFiles(const std::wstring& root, const ScanLimits& limits, std::vector<std::wstring>& recordPaths,
                 std::wstring& problem, const ScanFindings& findings)
{
    ScanSet scans;
    const size_t scan = scans.Add(root, limits, findings);
    scans.Look();
    return scans.Take(scan, recordPaths, problem);
}

} // namespace RevuvIrez
