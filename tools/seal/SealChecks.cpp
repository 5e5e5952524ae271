#include "SealChecks.h"

#include "ConsoleText.h"
#include "HallLayout.h" // FullLongPath, IsBelow, SamePath
#include "HallScan.h"   // LooksLikePEFile
#include "JsonText.h"

#include "manifest/FileTrustTable.h"
#include "manifest/HallDiscovery.h"  // FindHallRootWithKey, HallManifestName, GameManifestName
#include "manifest/ManifestLoader.h" // ReadManifestFile
#include "util/TextJoin.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <memory>

namespace RevuvIrez
{

bool IsBuildableKey(const uint8_t key[16], std::wstring& problem)
{
    // The build's key setting refuses such a key, so no host could read what it seals.
    for (int i = 0; i < 10; ++i)
    {
        if (key[i] < 0x20 || key[i] > 0x7e)
        {
            problem = L"byte " + std::to_wstring(i + 1) +
                      L" is not printable ASCII (0x20-0x7e), as the first ten bytes of every build's key are";
            return false;
        }
    }
    return true;
}

bool IsFolderOrMissing(const std::wstring& root, std::wstring& problem)
{
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    problem = root + L" is not a folder";
    return false;
}

namespace
{
// Opens path to ask about the file itself, not to read it: any file or folder, shared with every access.
UniqueHandle OpenToIdentify(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), /* dwDesiredAccess */ 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Whether left and right are one file: the same volume and file index, whatever the spellings (case,
// 8.3 names, "..", slashes, hard links). false when either cannot be opened.
[[nodiscard]] bool SameFile(const std::wstring& left, const std::wstring& right) noexcept
{
    const UniqueHandle first = OpenToIdentify(left);
    const UniqueHandle second = OpenToIdentify(right);
    BY_HANDLE_FILE_INFORMATION one = {};
    BY_HANDLE_FILE_INFORMATION other = {};
    return first && second && GetFileInformationByHandle(first.get(), &one) &&
           GetFileInformationByHandle(second.get(), &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The path the system opens path at, with every link, junction and short name resolved ("\\?\C:\..."),
// so that a file below a folder is seen below it however either is reached; FullLongPath(path) when the
// system gives none.
std::wstring FinalPath(const std::wstring& path)
{
    const UniqueHandle file = OpenToIdentify(path);
    if (file)
    {
        std::wstring final(MAX_PATH, L'\0');
        DWORD length = GetFinalPathNameByHandleW(file.get(), &final[0], static_cast<DWORD>(final.size()), 0);
        if (length >= final.size())
        {
            final.assign(length, L'\0');
            length = GetFinalPathNameByHandleW(file.get(), &final[0], static_cast<DWORD>(final.size()), 0);
        }
        if (length != 0 && length < final.size())
            return final.substr(0, length);
    }
    return FullLongPath(path);
}

// Why out, an existing file, must not take the manifest of root: it lies below root or below the sealed
// hall that holds root, and it is none of root's own manifests (RevuvIrezSeal.dat, GameSeal.dat), nor a
// manifest kept elsewhere that key decrypts; another folder's RevuvIrezSeal.dat or GameSeal.dat is the
// manifest the host loads there. Empty when it may.
std::wstring HallFileProblem(const std::wstring& out, const std::wstring& root, const uint8_t* key)
{
    std::wstring hall;
    FileTrustTable records; // what the walk loads; only where it ends counts here
    const std::wstring finalOut = FinalPath(out);
    bool below = IsBelow(finalOut, FinalPath(root));
    if (!below && FindHallRootWithKey(root, key, hall, records) != 0)
        below = IsBelow(finalOut, FinalPath(hall));
    if (!below || SameFile(out, root + HallManifestName) || SameFile(out, root + GameManifestName))
        return std::wstring();
    const size_t separator = finalOut.find_last_of(L"\\/");
    const std::wstring name = finalOut.substr(separator == std::wstring::npos ? 0 : separator);
    if (!SamePath(name, HallManifestName) && !SamePath(name, GameManifestName))
    {
        std::unique_ptr<uint8_t[]> body;
        int32_t length = 0;
        if (ReadManifestFile(out.c_str(), key, body, length) == ManifestFileRead::Decrypted)
            return std::wstring();
    }
    return L"the manifest " + out + L" would be written over a file of the hall that is no manifest of " +
           root + L" (only " + root + HallManifestName + L", " + root + GameManifestName +
           L" or a manifest kept elsewhere under this key is replaced); nothing was written";
}
} // namespace

bool IsManifestTarget(const std::wstring& out, const std::wstring& root,
                      const std::vector<std::wstring>& files, const std::vector<std::wstring>& inputs,
                      const uint8_t* key, std::wstring& problem)
{
    const DWORD attributes = GetFileAttributesW(out.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        problem = L"the manifest " + out + L" would be written over a folder; nothing was written";
        return false;
    }
    for (const std::wstring& input : inputs)
    {
        if (SameFile(out, input))
        {
            problem = JoinText({L"the manifest ", out, L" would be written over ", input,
                                L", a file the run reads; nothing was written"});
            return false;
        }
    }
    // Whatever its name, a PE file is a program or library, never an old manifest. One that cannot be
    // read is left to the write, which then says why it cannot replace it.
    bool isPE = false;
    std::wstring unreadable;
    if (LooksLikePEFile(out, isPE, unreadable) && isPE)
    {
        const std::wstring target = FullLongPath(out);
        for (const std::wstring& file : files)
        {
            if (SamePath(target, FullLongPath(file)))
            {
                problem = JoinText({L"the manifest ", out, L" would be written over ", file,
                                    L", a file being sealed; nothing was written"});
                return false;
            }
        }
        problem = L"the manifest " + out + L" would be written over a PE file; nothing was written";
        return false;
    }
    problem = HallFileProblem(out, root, key);
    return problem.empty();
}

void WarnOfPatternForms(const std::vector<std::wstring>& patterns)
{
    for (const std::wstring& pattern : patterns)
    {
        if (const wchar_t* warning = ExcludePattern(pattern).FormWarning())
            PrintError(L"warning: --exclude \"" + pattern + L"\" " + warning);
    }
}

ScanPatterns ToScanPatterns(const std::vector<PolicyPattern>& patterns, const std::wstring& policyFile)
{
    ScanPatterns scan;
    for (const PolicyPattern& pattern : patterns)
    {
        scan.Excludes.emplace_back(pattern.Text);
        scan.Sources.push_back(pattern.MayLeaveOutNothing ? std::wstring()
                                                          : PatternSourceName(pattern, policyFile));
    }
    return scan;
}

size_t WarnOfUnusedPatterns(const std::vector<ExcludePattern>& patterns,
                            const std::vector<std::wstring>& sources)
{
    size_t unused = 0;
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        const std::wstring source = i < sources.size() ? sources[i] : std::wstring(CommandLineSource);
        if (patterns[i].Hits() != 0 || source.empty())
            continue;
        const std::wstring& text = patterns[i].Text();
        const std::wstring named = source == CommandLineSource
                                       ? JoinText({CommandLineSource, L" \"", text, L"\""})
                                       : JoinText({L"the pattern \"", text, L"\" of ", source});
        PrintWarning(named + L" left out nothing", JsonObject()
                                                       .Add(L"type", L"pattern")
                                                       .Add(L"status", L"UNUSED")
                                                       .Add(L"counts", L"warning")
                                                       .Add(L"pattern", text)
                                                       .Add(L"source", source)
                                                       .Text());
        ++unused;
    }
    return unused;
}

} // namespace RevuvIrez
