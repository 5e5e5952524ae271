#include "LeftoverProcess.h"

#include "util/UniqueHandle.h"

#include <windows.h>
#include <tlhelp32.h> // CreateToolhelp32Snapshot, Process32FirstW

namespace RevuvIrez
{

void StopLeftoverProcess() noexcept
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return;

    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry); // 556 bytes
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
    {
        if (_wcsicmp(entry.szExeFile, LeftoverProcessName) != 0)
            continue;
        // Only the first match is handled, also when it cannot be opened.
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, /* bInheritHandle */ FALSE, entry.th32ProcessID));
        // A process that cannot be ended is left running; the hall starts all the same.
        if (process && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0)
            (void)TerminateProcess(process.get(), 0);
        break;
    }
}

} // namespace RevuvIrez
