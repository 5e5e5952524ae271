// What the trust check did so far in this process, in a plain record that the crash report reads at a
// fault: fixed-size fields, written by the check as it goes, read without a lock and without allocating.
// The crash reporter includes this header alone and does not link the check.
#pragma once

#include <atomic>
#include <cstddef>

namespace RevuvIrez
{

constexpr int MaxTrustedLibraries = 32; // libraries checked past these are counted, not named
constexpr int MaxTrustedGames = 16;     // the same for the games whose manifests the check loaded
constexpr size_t TrustPathSize = 260;   // MAX_PATH, in UTF-16 units with the terminator
constexpr size_t TrustNameSize = 64;

// How far the check's first call, which loads the manifests and reads the policy, came.
enum class TrustSetup : int
{
    NotRun,        // no check has run
    Running,       // the first check is loading the manifests
    Loaded,        // the hall's manifest and every game manifest the pass tried
    HallNotFound,  // no hall manifest from the executable's folder upward
    GameNotLoaded, // the hall's manifest, and a game manifest that did not load
    OutOfMemory,   // memory ran out on the way
};

// What switched the check off, once the policy is read.
enum class TrustOffSwitch : int
{
    None,             // the check is on (or the policy was not read)
    AuxDisable,       // \config\Dynamic\AuxClientData.ini [FileSignCheck] Disable=1
    DebugSignCheckOff // \config\Original\RevuvIrezDebug.ini [REVUVIREZ] DisableSignCheck=1
};

// What the check of one library came to.
enum class TrustVerdict : int
{
    Checking,       // begun: the check was under way at the fault
    CheckOff,       // not checked: the settings switch the check off
    NotListed,      // not checked: the manifests list no record for it
    VerifiedBefore, // not checked again: an earlier check verified its record
    Matched,        // its code hashed as the manifest says
    Mismatch,       // its hash differs; the damaged-files prompt was shown
    AnalyzeFailed,  // its file could not be analysed as a PE image; the prompt was shown
    NotChecked,     // memory ran out before the check could be made
};

// One library the check was asked about.
struct TrustedLibrary
{
    wchar_t Path[TrustPathSize] = {};      // as the caller gave it, cut to fit
    wchar_t CallerTag[TrustNameSize] = {}; // the caller's tag
    std::atomic<int> Verdict{static_cast<int>(TrustVerdict::Checking)};
    std::atomic<int> PromptAnswer{-1}; // what the prompt returned (1 go on, 0 OK), -1 for none shown
};

// One game whose manifest the check's game pass tried.
struct TrustedGame
{
    wchar_t Name[TrustNameSize] = {};
    bool Loaded = false; // loaded, or not found in config.ini and so skipped
};

// The record of the process's check. Each entry is complete before its count names it, so a reader that
// takes the count first reads whole entries.
struct TrustState
{
    std::atomic<int> Setup{static_cast<int>(TrustSetup::NotRun)};
    std::atomic<bool> PolicyRead{false}; // the fields below up to the games, once true
    wchar_t HallRoot[TrustPathSize] = {};
    int TraceFlag = 0;
    int Disable = 0;
    int DisableSignCheck = 0;
    TrustOffSwitch OffSwitch = TrustOffSwitch::None;
    int HallPromptAnswer = -1;     // the prompt of a hall not found or a game not loaded: its answer, or -1
    std::atomic<int> Records{0};   // the records in the manifests loaded
    std::atomic<int> GameCount{0}; // the games named below, up to MaxTrustedGames
    TrustedGame Games[MaxTrustedGames];
    std::atomic<int> LibraryCount{0}; // every library checked; the first MaxTrustedLibraries are named
    TrustedLibrary Libraries[MaxTrustedLibraries];
};

} // namespace RevuvIrez
