// The writer thread's work: the report pair of a fault handed over, written into the report folder from
// what the writer made ahead.
#pragma once

#include "HandOver.h"
#include "ReportFolder.h"
#include "ReportSnapshot.h"
#include "StackWalk.h"
#include "ThreadList.h"
#include "ThrownException.h"

#include <cstddef>

namespace RevuvIrez
{

// A summary longer than this is cut off. One with 64 threads of 64 frames in modules of common names
// (about 180 KB), 512 modules of long paths (about 170 KB), a command line of 32767 units (at most 98 KB)
// and the trust check fits.
constexpr size_t ReportTextSize = 512 * 1024;

// Everything the writer works in, made ahead: nothing is allocated once a fault has come.
struct ReportWriter
{
    ReportFolder Folder;
    ReportSnapshot Snapshot;
    ThreadScratch Threads;
    // The host's own escaped exception, as its terminate handler took it; none for a component's.
    ThrownException HostThrown;
    FoundThrow Throw; // a component's, found on the stack
    char Text[ReportTextSize] = {};
};

// Reads what the summary says of the host and of Windows into host; done ahead of any fault, once the
// host's start-up is over.
void DescribeHost(HostDescription& host) noexcept;

// Writes the report pair of fault: makes the folder, prunes it to make room, then writes the summary, and
// after it the dump when dbghelp is there. The summary names the host as DescribeHost read it into the
// writer's snapshot. Where the folder was not found at start-up or the summary cannot be written, one
// line on the debugger output says why, and nothing more is done.
void WriteReport(ReportWriter& writer, const RecordedFault& fault) noexcept;

} // namespace RevuvIrez
