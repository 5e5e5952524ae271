#include "FileTrustCheck.h"

#include "DamagedFilesPrompt.h"
#include "TrustLog.h"
#include "TrustLookup.h"
#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h" // GetCodeModuleDir
#include "manifest/ProcessManifests.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"

#include <windows.h> // OutputDebugStringW

#include <utility>

namespace RevuvIrez
{

namespace
{
// The host's reading of the hall's settings, with the game pass run between the reads: the trace that the
// pass begins, config.ini, then each game's manifest right after its key.
class HostSettingsReader final : public HallSettingsReader, private TrustPolicySteps
{
public:
    HostSettingsReader(const std::wstring& prefix, TrustPolicy& policy) noexcept
        : Prefix(prefix), Policy(policy)
    {
    }

    void ReadHallSettings(const std::wstring& hallRoot, GameManifestPass& games) override
    {
        Games = &games;
        ReadTrustPolicy(hallRoot, GameKeys::OfTheGamePass, Policy, this);
    }

private:
    void BeforeGameKeys(const TrustPolicy& policy) override
    {
        TraceTrustStep(Prefix.c_str(), L"Enable Check Game Dir", policy.TraceFlag);
        Games->Begin();
    }

    void GameKeyRead(const TrustPolicy&, const std::wstring& name) override
    {
        // Whatever the trace flag says; the pass goes on with the next game.
        if (!Games->LoadGame(name))
            OutputDebugStringW((L"CheckFileTrust: Load Game File " + name + L" Failed\n").c_str());
    }

    const std::wstring& Prefix;
    TrustPolicy& Policy;
    GameManifestPass* Games = nullptr;
};
} // namespace

FileTrustCheck::FileTrustCheck(std::wstring searchStart) noexcept : SearchStart(std::move(searchStart)) {}

bool FileTrustCheck::Initialise(const std::wstring& prefix)
{
    Initialised = true; // before any work, so neither a failure nor a nested call repeats it

    HostSettingsReader settings(prefix, HallPolicy);
    switch (LoadProcessManifests(SearchStart ? *SearchStart : GetCodeModuleDir(), settings, Table))
    {
    case ProcessManifestLoad::Loaded:
        return true;
    case ProcessManifestLoad::HallNotFound:
        WriteTrustLog((prefix + L" GetHallCheckInfo Failed").c_str());
        // No setting was read, so the button is traced whatever they say. The answer is not used: unless
        // the prompt ends the process, the check of the file goes on.
        IgnoreResult(ShowDamagedFilesPrompt(prefix.c_str(), 1));
        return true;
    case ProcessManifestLoad::GameNotLoaded:
        // One line and one prompt for every game that failed. The answer is not used either.
        WriteTrustLog((prefix + L" GetGameCheckInfo Failed").c_str());
        IgnoreResult(ShowDamagedFilesPrompt(prefix.c_str(), HallPolicy.TraceFlag));
        return true;
    case ProcessManifestLoad::OutOfMemory:
        break;
    }
    return false;
}

int FileTrustCheck::Verify(const std::wstring& key, const std::wstring& prefix)
{
    FileTrustRecord* const entry = Table.Find(key);
    if (entry == nullptr || entry->Visited != 0)
        return 1;

    entry->Visited = 1; // before the file is read: each file is verified once, whatever the verdict
    const TrustMatch match = MatchFileTrust(key.c_str(), *entry);
    if (match == TrustMatch::Matched)
    {
        TraceTrustStep(prefix.c_str(), L"PE Md5 Matched", HallPolicy.TraceFlag);
        return 1;
    }
    if (match == TrustMatch::AnalyzeFailed)
    {
        WriteTrustLog((prefix + L" Analyze PE Failed").c_str());
        TraceTrustStep(prefix.c_str(), L"Analyze PE Failed", HallPolicy.TraceFlag);
    }
    WriteTrustLog((prefix + L" MD5 match failed").c_str());
    return ShowDamagedFilesPrompt(prefix.c_str(), HallPolicy.TraceFlag);
}

int FileTrustCheck::Check(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    if (path == nullptr || callerTag == nullptr)
        return 1;
    // Out of memory while building texts: the caller loads the library as it would after a pass.
    return NoThrow(1, [&] {
        const TrustLookup lookup = TrustLookupOf(path);
        const std::wstring prefix =
            L"CheckFileTrust: {" + std::wstring(callerTag) + L"} " + lookup.LongPath + L"; ";
        // A first check that ran out of memory ends as one that cannot build its texts does.
        if (!Initialised && !Initialise(prefix))
            return 1;
        if (HallPolicy.CheckOff())
        {
            TraceTrustStep(prefix.c_str(), L"Check Closed", HallPolicy.TraceFlag);
            return 1;
        }
        return Verify(lookup.Key(), prefix);
    });
}

bool FileTrustCheck::WouldVerify(const wchar_t* path) const
{
    if (!Initialised || HallPolicy.CheckOff())
        return false;
    const FileTrustRecord* const entry = Table.Find(TrustLookupOf(path).Key());
    return entry != nullptr && entry->Visited == 0;
}

} // namespace RevuvIrez
