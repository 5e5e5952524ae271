#include "FileTrustCheck.h"

#include "DamagedFilesPrompt.h"
#include "TrustLog.h"
#include "TrustLookup.h"
#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h" // GetCodeModuleDir
#include "manifest/ProcessManifests.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/Timeline.h"

#include <windows.h> // OutputDebugStringW

#include <cwchar>
#include <utility>

namespace RevuvIrez
{

namespace
{
template <size_t Size> void CopyCut(wchar_t (&out)[Size], const wchar_t* text) noexcept
{
    IgnoreResult(wcsncpy(out, text, Size - 1));
    out[Size - 1] = L'\0';
}

// Notes a library the check is asked about in state; its entry's index, or -1 when the state is full.
int NoteLibrary(TrustState* state, const wchar_t* path, const wchar_t* callerTag) noexcept
{
    if (state == nullptr)
        return -1;
    const int index = state->LibraryCount.load(std::memory_order_relaxed);
    if (index < MaxTrustedLibraries)
    {
        TrustedLibrary& library = state->Libraries[index];
        CopyCut(library.Path, path);
        CopyCut(library.CallerTag, callerTag);
        library.Verdict.store(static_cast<int>(TrustVerdict::Checking), std::memory_order_relaxed);
        library.PromptAnswer.store(-1, std::memory_order_relaxed);
    }
    // Published once whole: the crash report reads the entries the count names.
    state->LibraryCount.store(index + 1, std::memory_order_release);
    return index < MaxTrustedLibraries ? index : -1;
}

// The host's reading of the hall's settings, with the game pass run between the reads: the trace that the
// pass begins, config.ini, then each game's manifest right after its key.
class HostSettingsReader final : public HallSettingsReader, private TrustPolicySteps
{
public:
    HostSettingsReader(const std::wstring& prefix, TrustPolicy& policy, TrustState* state) noexcept
        : Prefix(prefix), Policy(policy), State(state)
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
        const bool loaded = Games->LoadGame(name);
        NoteGame(name, loaded);
        if (!loaded)
            OutputDebugStringW((L"CheckFileTrust: Load Game File " + name + L" Failed\n").c_str());
    }

    void NoteGame(const std::wstring& name, bool loaded) noexcept
    {
        const int index =
            State != nullptr ? State->GameCount.load(std::memory_order_relaxed) : MaxTrustedGames;
        if (index >= MaxTrustedGames)
            return;
        CopyCut(State->Games[index].Name, name.c_str());
        State->Games[index].Loaded = loaded;
        State->GameCount.store(index + 1, std::memory_order_release);
    }

    const std::wstring& Prefix;
    TrustPolicy& Policy;
    TrustState* State;
    GameManifestPass* Games = nullptr;
};
} // namespace

FileTrustCheck::FileTrustCheck(std::wstring searchStart) noexcept : SearchStart(std::move(searchStart)) {}

FileTrustCheck::FileTrustCheck(std::wstring searchStart, TrustState& state) noexcept
    : SearchStart(std::move(searchStart)), State(&state)
{
}

bool FileTrustCheck::Initialise(const std::wstring& prefix)
{
    Initialised = true; // before any work, so neither a failure nor a nested call repeats it

    if (State != nullptr)
        State->Setup.store(static_cast<int>(TrustSetup::Running), std::memory_order_release);
    HostSettingsReader settings(prefix, HallPolicy, State);
    const ProcessManifestLoad load =
        LoadProcessManifests(SearchStart ? *SearchStart : GetCodeModuleDir(), settings, Table);
    NotePolicy();
    const TrustSetup setup = load == ProcessManifestLoad::Loaded          ? TrustSetup::Loaded
                             : load == ProcessManifestLoad::HallNotFound  ? TrustSetup::HallNotFound
                             : load == ProcessManifestLoad::GameNotLoaded ? TrustSetup::GameNotLoaded
                                                                          : TrustSetup::OutOfMemory;
    if (State != nullptr)
        State->Setup.store(static_cast<int>(setup), std::memory_order_release);
    int answer = -1;
    switch (load)
    {
    case ProcessManifestLoad::Loaded:
        return true;
    case ProcessManifestLoad::HallNotFound:
        WriteTrustLog((prefix + L" GetHallCheckInfo Failed").c_str());
        // No setting was read, so the button is traced whatever they say. The answer is not used: unless
        // the prompt ends the process, the check of the file goes on.
        answer = ShowDamagedFilesPrompt(prefix.c_str(), 1);
        break;
    case ProcessManifestLoad::GameNotLoaded:
        // One line and one prompt for every game that failed. The answer is not used either.
        WriteTrustLog((prefix + L" GetGameCheckInfo Failed").c_str());
        answer = ShowDamagedFilesPrompt(prefix.c_str(), HallPolicy.TraceFlag);
        break;
    case ProcessManifestLoad::OutOfMemory:
        return false;
    }
    if (State != nullptr)
        State->HallPromptAnswer = answer;
    return true;
}

void FileTrustCheck::NotePolicy() noexcept
{
    if (State == nullptr)
        return;
    CopyCut(State->HallRoot, HallPolicy.HallRoot.c_str());
    State->TraceFlag = HallPolicy.TraceFlag;
    State->Disable = HallPolicy.Disable;
    State->DisableSignCheck = HallPolicy.DisableSignCheck;
    State->OffSwitch = !HallPolicy.CheckOff()    ? TrustOffSwitch::None
                       : HallPolicy.Disable == 1 ? TrustOffSwitch::AuxDisable
                                                 : TrustOffSwitch::DebugSignCheckOff;
    State->Records.store(static_cast<int>(Table.end() - Table.begin()), std::memory_order_relaxed);
    State->PolicyRead.store(!HallPolicy.HallRoot.empty(), std::memory_order_release);
}

void FileTrustCheck::NoteVerdict(int library, TrustVerdict verdict, int answer) noexcept
{
    if (State == nullptr || library < 0)
        return;
    State->Libraries[library].PromptAnswer.store(answer, std::memory_order_relaxed);
    State->Libraries[library].Verdict.store(static_cast<int>(verdict), std::memory_order_release);
}

int FileTrustCheck::Verify(const std::wstring& key, const std::wstring& prefix, int library)
{
    FileTrustRecord* const entry = Table.Find(key);
    if (entry == nullptr || entry->Visited != 0)
    {
        NoteVerdict(library, entry == nullptr ? TrustVerdict::NotListed : TrustVerdict::VerifiedBefore);
        return 1;
    }

    entry->Visited = 1; // before the file is read: each file is verified once, whatever the verdict
    const TrustMatch match = MatchFileTrust(key.c_str(), *entry);
    if (match == TrustMatch::Matched)
    {
        NoteVerdict(library, TrustVerdict::Matched);
        TraceTrustStep(prefix.c_str(), L"PE Md5 Matched", HallPolicy.TraceFlag);
        return 1;
    }
    const TrustVerdict verdict =
        match == TrustMatch::AnalyzeFailed ? TrustVerdict::AnalyzeFailed : TrustVerdict::Mismatch;
    NoteVerdict(library, verdict);
    if (match == TrustMatch::AnalyzeFailed)
    {
        WriteTrustLog((prefix + L" Analyze PE Failed").c_str());
        TraceTrustStep(prefix.c_str(), L"Analyze PE Failed", HallPolicy.TraceFlag);
    }
    WriteTrustLog((prefix + L" MD5 match failed").c_str());
    const int answer = ShowDamagedFilesPrompt(prefix.c_str(), HallPolicy.TraceFlag);
    NoteVerdict(library, verdict, answer);
    return answer;
}

int FileTrustCheck::Check(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    if (path == nullptr || callerTag == nullptr)
        return 1;
    REVUVIREZ_TIMELINE_SCOPE(FirstTrustCheck); // a step records its first occurrence only
    const int library = NoteLibrary(State, path, callerTag);
    // Out of memory while building texts: the caller loads the library as it would after a pass.
    const int result = NoThrow(1, [&] {
        const TrustLookup lookup = TrustLookupOf(path);
        const std::wstring prefix =
            L"CheckFileTrust: {" + std::wstring(callerTag) + L"} " + lookup.LongPath + L"; ";
        // A first check that ran out of memory ends as one that cannot build its texts does.
        if (!Initialised && !Initialise(prefix))
            return 1;
        if (HallPolicy.CheckOff())
        {
            NoteVerdict(library, TrustVerdict::CheckOff);
            TraceTrustStep(prefix.c_str(), L"Check Closed", HallPolicy.TraceFlag);
            return 1;
        }
        return Verify(lookup.Key(), prefix, library);
    });
    // Still being checked once the check is over: memory ran out on the way.
    if (State != nullptr && library >= 0 &&
        State->Libraries[library].Verdict.load(std::memory_order_relaxed) ==
            static_cast<int>(TrustVerdict::Checking))
        NoteVerdict(library, TrustVerdict::NotChecked);
    return result;
}

bool FileTrustCheck::WouldVerify(const wchar_t* path) const
{
    if (!Initialised || HallPolicy.CheckOff())
        return false;
    const FileTrustRecord* const entry = Table.Find(TrustLookupOf(path).Key());
    return entry != nullptr && entry->Visited == 0;
}

} // namespace RevuvIrez
