// The trust check's policy: the hall whose settings it reads, whether they switch the check off, its trace
// switch and the games whose manifests it loads. The host and the sealing tool both read it with
// ReadTrustPolicy, so that the tool sees a hall as the host does.
#pragma once

#include <string>
#include <vector>

namespace RevuvIrez
{

// A setting that switches the check off: where it is read from.
struct TrustSwitch
{
    std::wstring File;            // the settings file; empty when nothing switched the check off
    const wchar_t* Section = L""; // its section
    const wchar_t* Key = L"";     // its key
};

// What a hall's settings say, as far as they were read; a value that was not read keeps its default.
struct TrustPolicy
{
    std::wstring HallRoot;               // the settings' hall root; empty when no hall was found
    std::wstring AuxIni;                 // HallRoot + AuxIniName: Disable, GameNum and the game keys
    std::wstring DebugIni;               // HallRoot + DebugIniName: ScriboDebugger and DisableSignCheck
    int TraceFlag = 0;                   // ScriboDebugger: the check's steps are traced only when it is 1
    int Disable = 0;                     // AuxIni's Disable
    int DisableSignCheck = 0;            // the debug INI's DisableSignCheck, read only while Disable is 0
    int GameCount = 0;                   // GameNum; a count below 1 names no game
    std::vector<std::wstring> GameNames; // Game0, Game1... as read, one per key read, empty ones too

    // The check's switch: Disable, or DisableSignCheck where Disable is 0.
    int SignCheckDisabled() const noexcept { return Disable != 0 ? Disable : DisableSignCheck; }
    // Whether the settings switch the per-file check off: only a switch of exactly 1 does.
    bool CheckOff() const noexcept { return SignCheckDisabled() == 1; }
    // Whether the host runs its game pass: the check on and a game count other than 0.
    bool RunsGamePass() const noexcept { return !CheckOff() && GameCount != 0; }
    // The setting that switched the check off; an empty File when the check is on.
    TrustSwitch OffSwitch() const;
};

// The host's work between two reads of the policy, at the moments it has always done it there.
class TrustPolicySteps
{
public:
    // The switches and the count are read, and the game keys come next (also when the count names none).
    virtual void BeforeGameKeys(const TrustPolicy& policy) = 0;
    // One more game key was read, and it gave name, now the last of policy.GameNames.
    virtual void GameKeyRead(const TrustPolicy& policy, const std::wstring& name) = 0;

protected:
    ~TrustPolicySteps() = default;
};

// Which game keys ReadTrustPolicy reads.
enum class GameKeys
{
    OfTheGamePass, // as the host reads them: only when its game pass runs (RunsGamePass)
    AllCounted,    // every key that GameNum counts, whatever the switches say: the games the settings name
};

// Reads the policy of the hall at hallRoot (no trailing backslash) into policy, which holds its defaults,
// through the INI service and in the host's order: ScriboDebugger; Disable; DisableSignCheck only where
// Disable gave 0; GameNum; then, as keys asks, Game0, Game1... below the count, each into 260 characters.
// steps, when given, runs between the reads. Each value is kept as soon as it is read, so what was read
// stays when memory runs out. Throws std::bad_alloc, and what steps throws.
void ReadTrustPolicy(const std::wstring& hallRoot, GameKeys keys, TrustPolicy& policy,
                     TrustPolicySteps* steps = nullptr);

} // namespace RevuvIrez
