#include "SealChecks.h"

#include "ConsoleText.h"
#include "HallLayout.h" // FullLongPath, SamePath
#include "HallScan.h"   // LooksLikePEFile
#include "util/TextJoin.h"

#include <windows.h>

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

bool IsManifestTarget(const std::wstring& out, const std::vector<std::wstring>& files, std::wstring& problem)
{
    const DWORD attributes = GetFileAttributesW(out.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        problem = L"the manifest " + out + L" would be written over a folder; nothing was written";
        return false;
    }
    // Whatever its name, a PE file is a program or library, never an old manifest. A file that is no PE
    // file cannot be sealed either (its analysis stops the run), and one that cannot be read is left to
    // the write, which then says why it cannot replace it.
    bool isPE = false;
    std::wstring unreadable;
    if (!LooksLikePEFile(out, isPE, unreadable) || !isPE)
        return true;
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

void WarnOfPatternForms(const std::vector<std::wstring>& patterns)
{
    for (const std::wstring& pattern : patterns)
    {
        if (const wchar_t* warning = ExcludePattern(pattern).FormWarning())
            PrintError(L"warning: --exclude \"" + pattern + L"\" " + warning);
    }
}

void WarnOfUnusedPatterns(const std::vector<ExcludePattern>& patterns)
{
    for (const ExcludePattern& pattern : patterns)
    {
        if (pattern.Hits() == 0)
            PrintError(L"warning: --exclude \"" + pattern.Text() + L"\" left out nothing");
    }
}

} // namespace RevuvIrez
