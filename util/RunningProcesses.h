// The processes running on the machine, as the system lists them.
#pragma once

#include <windows.h> // DWORD, ULONG, MAX_PATH

#include <vector>

namespace RevuvIrez
{

// One running process: its id and the file name of its executable, without a folder.
struct RunningProcess
{
    DWORD ProcessId;
    // As a process snapshot's entry carries it (PROCESSENTRY32W::szExeFile): cut to MAX_PATH - 1
    // characters, always terminated.
    wchar_t ExeFile[MAX_PATH];
};

// The size of the first buffer that ListRunningProcesses asks the system to fill: enough for some hundred
// processes. A machine with more is asked again once with the size it reported.
constexpr ULONG FirstProcessListBytes = 256 * 1024;

// The running processes in the order in which a process snapshot (CreateToolhelp32Snapshot with
// TH32CS_SNAPPROCESS, then Process32FirstW and Process32NextW) lists them, with the same ids, and the same
// names for every process that has an executable (the system's idle process has none; the snapshot gives
// it a made-up name, this an empty one): the snapshot is made from this same list. The snapshot then copies
// the list into a mapping of its own and maps and unmaps it again for every step, which costs more than the
// listing itself; this reads the list where the system put it. The first buffer has firstBufferBytes; one
// that is too small is replaced by one of the size the system asks for. False, with the list empty, when it
// cannot be taken.
[[nodiscard]] bool ListRunningProcesses(std::vector<RunningProcess>& processes,
                                        ULONG firstBufferBytes = FirstProcessListBytes) noexcept;

} // namespace RevuvIrez
