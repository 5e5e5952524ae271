#include "HallScan.h"

#include "ConsoleText.h"
#include "HallLayout.h" // SamePath
#include "ScanMeasure.h"
#include "SealFiles.h" // FileProblem

#include "manifest/PEImage.h" // ReadNtHeadersOffset, HasNtSignature
#include "trust/TrustLookupKey.h"
#include "util/TextJoin.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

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
// Whether the file at path, relative to the scan's root, is a PE file, with what findings ask for.
// false, with the reason in problem, as for LooksLikePEFile.
[[nodiscard]] bool FindPE(const std::wstring& path, const std::wstring& relative,
                          const ScanFindings& findings, bool& isPE, std::wstring& problem)
{
    if (findings.KnownPE != nullptr && findings.KnownPE->count(NormalizeTrustLookupKey(path)) != 0)
    {
        isPE = true;
        return true;
    }
    ScannedFile scanned;
    if (!ScanAndMeasure(path, findings.Measured != nullptr, scanned))
        return LooksLikePEFile(path, isPE, problem);
    isPE = scanned.IsPE;
    if (scanned.Measured)
        findings.Measured->emplace(relative, scanned.Measurement);
    return true;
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
            const std::wstring path = JoinText({root, L"\\", relative});
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                    PrintError(JoinText({L"warning: ", path, L" is a link to a folder; not followed"}));
                else if (!IsSkipped(path, limits))
                    pending.push_back(relative);
                continue;
            }
            bool isPE = false;
            if (!FindPE(path, relative, findings, isPE, problem))
            {
                problem = JoinText({path, L": ", problem});
                return false;
            }
            if (isPE)
                found.push_back(relative);
        } while (FindNextFileW(find.get(), &entry));
        if (GetLastError() != ERROR_NO_MORE_FILES)
        {
            problem = dir + L": the folder cannot be listed to its end: " + SystemErrorText(GetLastError());
            return false;
        }
    }
    std::sort(found.begin(), found.end());
    recordPaths.insert(recordPaths.end(), found.begin(), found.end());
    return true;
}

} // namespace RevuvIrez
