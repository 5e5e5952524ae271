// The process list against the platform's own answer: a process snapshot's ids, names and order, with a
// child of a name of its own running; from the usual first buffer and from first buffers too small for a
// single entry, which the system must be asked again for; and a first buffer too large to be had.
#include "util/RunningProcesses.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <winternl.h> // SYSTEM_PROCESS_INFORMATION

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

Listing ListedProcesses(ULONG firstBufferBytes)
{
    std::vector<RevuvIrez::RunningProcess> processes;
    EXPECT_TRUE(RevuvIrez::ListRunningProcesses(processes, firstBufferBytes))
        << firstBufferBytes << " bytes first";
    Listing listing;
    for (const RevuvIrez::RunningProcess& process : processes)
        listing.emplace_back(process.ProcessId, process.ProcessId == 0 ? L"" : process.ExeFile);
    return listing;
}

// The entries of listing that snapshot holds too, id and name alike, in the listing's order.
Listing OnlyThoseIn(const Listing& listing, const Listing& snapshot)
{
    Listing kept;
    for (const auto& entry : listing)
    {
        if (std::find(snapshot.begin(), snapshot.end(), entry) != snapshot.end())
            kept.push_back(entry);
    }
    return kept;
}

// Lists the processes with a first buffer of firstBufferBytes while the child is running, and checks the
// list against the process snapshots taken just before and just after it.
void ExpectSnapshotsList(const Process& child, ULONG firstBufferBytes)
{
    // Other tests start and end processes meanwhile, and one still being made shows with no name. What
    // counts are the processes that both snapshots hold, with the same name: the listing must hold every
    // one of them, with that name and in the snapshots' order.
    const Listing before = SnapshotProcesses();
    const Listing listed = ListedProcesses(firstBufferBytes);
    const Listing stable = OnlyThoseIn(before, SnapshotProcesses());
    EXPECT_EQ(stable, OnlyThoseIn(listed, stable));
    const std::pair<DWORD, std::wstring> self(GetCurrentProcessId(), L"util_unittest.exe");
    const std::pair<DWORD, std::wstring> named(child.Id(), L"ListedChild.Exe");
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), self));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), named));
    EXPECT_NE(stable.end(), std::find(stable.begin(), stable.end(), named));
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

    // The usual first buffer, one byte, and 64 bytes, less than one process's entry: the last two must be
    // asked again with the size the system reports.
    static_assert(sizeof(SYSTEM_PROCESS_INFORMATION) > 64);
    for (const ULONG firstBufferBytes : {RevuvIrez::FirstProcessListBytes, ULONG{1}, ULONG{64}})
    {
        SCOPED_TRACE(std::to_string(firstBufferBytes) + " bytes first");
        ExpectSnapshotsList(child, firstBufferBytes);
    }
}

// A first buffer that no 32-bit process can hold: the list cannot be taken, and what the vector held
// before is gone too, so that no caller acts on an old list.
TEST(RunningProcesses, AFirstBufferThatCannotBeHadGivesFalseAndAnEmptyList)
{
    std::vector<RevuvIrez::RunningProcess> processes(3);
    EXPECT_FALSE(RevuvIrez::ListRunningProcesses(processes, ULONG{0xFFFFFFF0}));
    EXPECT_TRUE(processes.empty());
}

} // namespace
