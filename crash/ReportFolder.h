// The folder the crash reports go into: where it is, the names of the report pairs in it, and the pruning
// that keeps only the newest ones.
#pragma once

#include <windows.h> // SYSTEMTIME, DWORD, MAX_PATH

namespace RevuvIrez
{

constexpr int KeptReports = 10; // report pairs in the folder once a report is written

// A report folder's path, found at start-up; the folder itself is made only when a report is written.
// Paths stay within MAX_PATH, as the tools that open a report (and the pruning's listing) take them.
class ReportFolder
{
public:
    // Takes the folder Brannick\RevuvIrez\Crashes below the user's local application data: the folder
    // LOCALAPPDATA names, or the platform's (FOLDERID_LocalAppData) where that is not set or names no
    // folder. false when neither gives a folder or a report's full path below it would not fit; Problem
    // then says which.
    [[nodiscard]] bool Locate() noexcept;
    // Takes the folder Brannick\RevuvIrez\Crashes below base; false when a report's full path below it
    // would not fit in MAX_PATH.
    [[nodiscard]] bool LocateBelow(const wchar_t* base) noexcept;

    // The folder's path, without a trailing backslash; empty before it is located.
    [[nodiscard]] const wchar_t* Path() const noexcept { return Folder; }
    // Why no report can go into the folder, a line for the debugger output; null once it is located.
    [[nodiscard]] const wchar_t* Problem() const noexcept;

    // Creates every folder of the path that is missing.
    void Create() const noexcept;
    // Deletes the oldest report pairs until fewer than keep remain. A report that cannot be deleted is
    // passed over for the next oldest, and one that is still listed after its deletion (held open with
    // delete sharing) is not tried again: each report is tried once at most.
    void Prune(int keep) const noexcept;
    // The path of the report of a fault at time (UTC) in process processId: "<time>_<pid>_RevuvIrezHall"
    // and then extension (".txt" or ".dmp"). false, and path empty, where the whole path does not fit,
    // which a located folder leaves no room for.
    [[nodiscard]] bool ReportPath(const SYSTEMTIME& time, DWORD processId, const wchar_t* extension,
                                  wchar_t (&path)[MAX_PATH]) const noexcept;

private:
    // How many summaries the folder holds, and the name of the oldest one that sorts after after into
    // oldest (empty when there is none).
    [[nodiscard]] int FindOldestAfter(const wchar_t* after, wchar_t (&oldest)[MAX_PATH]) const noexcept;
    // Takes the folder below the platform's local application data folder.
    [[nodiscard]] bool LocateBelowPlatformFolder() noexcept;

    wchar_t Folder[MAX_PATH] = {};
    const wchar_t* Unusable = nullptr;
};

} // namespace RevuvIrez
