// The file trust check as an object: the policy and the trust table that its first check reads, and the
// verification of each listed file once. CheckFileTrust runs the process's one instance.
#pragma once

#include "TrustPolicy.h"
#include "TrustState.h"
#include "manifest/FileTrustTable.h"

#include <optional>
#include <string>

namespace RevuvIrez
{

// One trust check with the state it keeps for the life of its owner.
class FileTrustCheck
{
public:
    // The host's check: its hall search starts at GetCodeModuleDir(), asked for by the first check.
    FileTrustCheck() noexcept = default;
    // A check whose hall search starts at searchStart (a folder, no trailing backslash).
    explicit FileTrustCheck(std::wstring searchStart) noexcept;
    // The host's check, which notes what it does in state as it goes, for the crash report.
    explicit FileTrustCheck(TrustState& state) noexcept : State(&state) {}
    // A check whose hall search starts at searchStart, and which notes what it does in state.
    FileTrustCheck(std::wstring searchStart, TrustState& state) noexcept;
    FileTrustCheck(const FileTrustCheck&) = delete;
    FileTrustCheck& operator=(const FileTrustCheck&) = delete;

    // CheckFileTrust's check against this object's state. The first check with both arguments loads the
    // manifests and reads the policy, once: neither a failure nor a check nested in its prompt repeats it.
    [[nodiscard]] int Check(const wchar_t* path, const wchar_t* callerTag) noexcept;

    // The policy that the first check read; its defaults before that, and where no hall was found.
    const TrustPolicy& Policy() const noexcept { return HallPolicy; }
    // Whether a check of the file at path would verify it now: the check on and a record under the file's
    // lookup key that no check has verified yet. Reads nothing before the first check. Throws
    // std::bad_alloc.
    bool WouldVerify(const wchar_t* path) const;

private:
    // The first check's work: false when memory ran out on the way.
    bool Initialise(const std::wstring& prefix);
    // The check of one file under its lookup key, once the policy says to check; its verdict into the
    // state's entry library (-1 for none).
    int Verify(const std::wstring& key, const std::wstring& prefix, int library);
    // Notes in the state what the first check read: the policy and the manifests' records.
    void NotePolicy() noexcept;
    // Notes the verdict of the state's entry library, and the prompt's answer (-1 for none).
    void NoteVerdict(int library, TrustVerdict verdict, int answer = -1) noexcept;

    std::optional<std::wstring> SearchStart; // none: the executable's folder
    bool Initialised = false;
    TrustState* State = nullptr; // none: the check notes nothing
    // Before Table: created first and destroyed last, as HallRootDir and FileTrustTable always were.
    TrustPolicy HallPolicy;
    FileTrustTable Table;
};

} // namespace RevuvIrez
