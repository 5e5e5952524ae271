// The folder the crash reports go into: where it is, the names of the report pairs in it, and the pruning
// that keeps only the newest ones.
#pragma once

#include <windows.h> // SYSTEMTIME, DWORD, MAX_PATH

namespace RevuvIrez
{

constexpr int KeptReports = 10; // report pairs in the folder once a report is written

// A report folder's path, found at start-up; the folder itself is made only when a report is written.
class ReportFolder
{
public:
    // Takes the folder below the user's local application data:
    // %LOCALAPPDATA%\Brannick\RevuvIrez\Crashes. false when LOCALAPPDATA is not set or the path would
    // not fit in MAX_PATH.
    [[nodiscard]] bool Locate() noexcept;
    // Takes the folder Brannick\RevuvIrez\Crashes below base; false when the path would not fit.
    [[nodiscard]] bool LocateBelow(const wchar_t* base) noexcept;

    // The folder's path, without a trailing backslash; empty before it is located.
    [[nodiscard]] const wchar_t* Path() const noexcept { return Folder; }

    // Creates every folder of the path that is missing.
    void Create() const noexcept;
    // Deletes the oldest report pairs until fewer than keep remain. A report that cannot be deleted stops
    // the pruning.
    void Prune(int keep) const noexcept;
    // The path of the report of a fault at time (UTC) in process processId: "<time>_<pid>_RevuvIrezHall"
    // and then extension (".txt" or ".dmp"). A path longer than MAX_PATH allows is cut short, and still
    // ends in the extension.
    void ReportPath(const SYSTEMTIME& time, DWORD processId, const wchar_t* extension,
                    wchar_t (&path)[MAX_PATH]) const noexcept;

private:
    // The name of the oldest report in the folder into oldest, and how many there are; 0 when none.
    [[nodiscard]] int FindOldest(wchar_t (&oldest)[MAX_PATH]) const noexcept;

    wchar_t Folder[MAX_PATH] = {};
};

} // namespace RevuvIrez
