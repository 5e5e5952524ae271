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
    bool KnownPE = false; // one of findings' known PE files: not opened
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
                              const ScanLimits& limits, const ScanFindings& findings, ListedFolder& folder,
                              std::wstring& problem)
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
        const bool known =
            findings.KnownPE != nullptr &&
            findings.KnownPE->count(NormalizeTrustLookupKey(JoinText({root, L"\\", relative}))) != 0;
        folder.Entries.push_back({relative, entry.dwFileAttributes, known});
    } while (FindNextFileW(find.get(), &entry));
    folder.End = GetLastError();
    return true;
}

// LookAt of each file among entries that is not known, all at once, in the entries' order.
std::vector<LookedAt> LookAtFiles(const std::wstring& root, const std::vector<ListedEntry>& entries,
                                  const ScanFindings& findings)
{
    std::vector<size_t> files;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if ((entries[i].Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !entries[i].KnownPE)
            files.push_back(i);
    }
    std::vector<LookedAt> looked(files.size());
    ForEachInParallel(files.size(), [&](size_t i) noexcept {
        looked[i] = LookAt(JoinText({root, L"\\", entries[files[i]].Relative}), findings);
    });
    return looked;
}
} // namespace

bool FindPEFiles(const std::wstring& root, const ScanLimits& limits, std::vector<std::wstring>& recordPaths,
                 std::wstring& problem, const ScanFindings& findings)
{
    std::vector<std::wstring> found;
    std::vector<std::wstring> pending = {std::wstring()}; // relative folders still to list; "" is root
    while (!pending.empty())
    {
        const std::wstring relativeDir = pending.back();
        pending.pop_back();
        ListedFolder folder;
        if (!ListFolder(root, relativeDir, limits, findings, folder, problem))
            return false;
        const std::vector<ListedEntry>& entries = folder.Entries;
        // The folder's files are looked at all at once, then taken in the listing's order, so that the
        // first one that cannot be read stops the scan as it did when each was looked at in turn.
        std::vector<LookedAt> looked = LookAtFiles(root, entries, findings);
        size_t file = 0;
        for (const ListedEntry& listed : entries)
        {
            const std::wstring path = JoinText({root, L"\\", listed.Relative});
            if ((listed.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            {
                if ((listed.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                    PrintError(JoinText({L"warning: ", path, L" is a link to a folder; not followed"}));
                else if (!IsSkipped(path, limits))
                    pending.push_back(listed.Relative);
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
            problem = JoinText({relativeDir.empty() ? root : JoinText({root, L"\\", relativeDir}),
                                L": the folder cannot be listed to its end: ", SystemErrorText(folder.End)});
            return false;
        }
    }
    std::sort(found.begin(), found.end());
    recordPaths.insert(recordPaths.end(), found.begin(), found.end());
    return true;
}

} // namespace RevuvIrez
