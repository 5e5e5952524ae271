/*
 * Fills a ProcessFacts in two independent calls, one for the command line and one for times and
 * memory; a system query that fails clears its Known flag and the rest is still gathered.
 */
#include "ProcessFacts.h"

#include <windows.h> // GetCommandLineW, GetProcessTimes

#include <psapi.h> // K32GetProcessMemoryInfo: in kernel32 from Windows 7 on

#include "util/IgnoreResult.h"

#include <cwchar>

namespace RevuvIrez
{

namespace
{

ULONGLONG Ticks(const FILETIME& time) noexcept
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr ULONGLONG TicksPerMs = 10000; // FILETIME counts 100 ns

} // namespace

void CopyCommandLine(ProcessFacts& facts) noexcept
{
    const wchar_t* commandLine = GetCommandLineW();
    facts.CommandLine[0] = L'\0';
    if (commandLine != nullptr)
        IgnoreResult(wcsncpy(facts.CommandLine, commandLine, MaxCommandLine - 1));
    // wcsncpy writes no terminator when it cuts a longer command line.
    facts.CommandLine[MaxCommandLine - 1] = L'\0';
}

void GatherProcessFacts(const SYSTEMTIME& now, ProcessFacts& facts) noexcept
{
    FILETIME created = {};
    FILETIME exited = {};
    FILETIME kernel = {};
    FILETIME user = {};
    FILETIME current = {};
    facts.TimesKnown = GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) &&
                       SystemTimeToFileTime(&now, &current) && FileTimeToSystemTime(&created, &facts.Started);
    // A clock set back since the start gives 0, where the unsigned difference would wrap;
    // 25,000,000 ticks give 2500 ms.
    facts.UptimeMs = facts.TimesKnown && Ticks(current) > Ticks(created)
                         ? (Ticks(current) - Ticks(created)) / TicksPerMs
                         : 0;
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    facts.MemoryKnown =
        K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof memory) != FALSE;
    // After a failed query these are the zeros memory began with, so MemoryKnown tells them from
    // real figures.
    facts.WorkingSet = memory.WorkingSetSize;
    facts.PeakWorkingSet = memory.PeakWorkingSetSize;
    // The same figure as PagefileUsage, which Wine fills where it leaves PrivateUsage 0.
    facts.PrivateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
}

} // namespace RevuvIrez
