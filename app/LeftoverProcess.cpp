#include "LeftoverProcess.h"

#include "util/IgnoreResult.h"
#include "util/RunningProcesses.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cwchar> // _wcsicmp
#include <vector>

namespace RevuvIrez
{

void StopLeftoverProcess() noexcept
{
    // The process list in a process snapshot's order, without the snapshot's copy of it.
    std::vector<RunningProcess> processes;
    if (!ListRunningProcesses(processes))
        return;

    for (const RunningProcess& entry : processes)
    {
        if (_wcsicmp(entry.ExeFile, LeftoverProcessName) != 0)
            continue;
        // Only the first match is handled, also when it cannot be opened.
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, /* bInheritHandle */ FALSE, entry.ProcessId));
        // A process that cannot be ended is left running; the hall starts all the same.
        if (process && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0)
            IgnoreResult(TerminateProcess(process.get(), 0));
        break;
    }
}

} // namespace RevuvIrez
