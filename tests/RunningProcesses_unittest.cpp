// The process list against the platform's own answer: a process snapshot's ids, names and order, with a
// child of a name of its own running.
#include "util/RunningProcesses.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace TestHarness;

namespace
{

using Listing = std::vector<std::pair<DWORD, std::wstring>>;

Listing SnapshotProcesses()
{
    Listing processes;
    for (const PROCESSENTRY32W& entry : ProcessSnapshot())
        processes.emplace_back(entry.th32ProcessID, entry.th32ProcessID == 0 ? L"" : entry.szExeFile);
    return processes;
}

Listing ListedProcesses()
{
    std::vector<RevuvIrez::RunningProcess> processes;
    EXPECT_TRUE(RevuvIrez::ListRunningProcesses(processes));
    Listing listing;
    for (const RevuvIrez::RunningProcess& process : processes)
        listing.emplace_back(process.ProcessId, process.ProcessId == 0 ? L"" : process.ExeFile);
    return listing;
}

TEST(RunningProcesses, ListsWhatAProcessSnapshotListsInItsOrder)
{
    TempDir dir;
    CopyFileTo(ExeDir() + L"\\RevuvIrezDl.exe", dir / L"ListedChild.Exe");
    Process child(dir / L"ListedChild.Exe", {});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitUntil([&] {
        for (const PROCESSENTRY32W& entry : ProcessSnapshot())
        {
            if (entry.th32ProcessID == child.Id())
                return true;
        }
        return false;
    })) << "the child never showed in a process snapshot";

    // Other tests start and end processes meanwhile: only a listing between two equal snapshots counts.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const Listing before = SnapshotProcesses();
        const Listing listed = ListedProcesses();
        if (before != SnapshotProcesses())
            continue;
        EXPECT_EQ(before, listed);
        const std::pair<DWORD, std::wstring> self(GetCurrentProcessId(), L"util_unittest.exe");
        const std::pair<DWORD, std::wstring> named(child.Id(), L"ListedChild.Exe");
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), self));
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), named));
        return;
    }
    FAIL() << "the process list did not hold still for two snapshots";
}

} // namespace
