// The process as the crash report describes it: its start, its uptime, its command line and its memory.
#pragma once

#include "ReportSnapshot.h"

#include <windows.h> // SYSTEMTIME

namespace RevuvIrez
{

// Copies the process's command line into facts; done at start-up, before a component could change it.
void CopyCommandLine(ProcessFacts& facts) noexcept;

// Reads the process's start, its uptime at now (UTC) and its memory use into facts.
void GatherProcessFacts(const SYSTEMTIME& now, ProcessFacts& facts) noexcept;

} // namespace RevuvIrez
