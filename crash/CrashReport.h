// The host's crash report: a minidump and a text summary written when an exception goes unhandled.
#pragma once

#include "trust/TrustState.h"

namespace RevuvIrez
{

// Installs the process's top-level exception filter and a SIGABRT handler, and starts the thread that
// writes the report into Brannick\RevuvIrez\Crashes below the user's local application data (see
// ReportFolder::Locate). An unhandled exception then ends the process with its code once the report is
// written, unless a debugger is attached. false when the reporter could not be set up (no thread); the
// process then runs without it. A folder that cannot be found leaves the reporter in place, which says so
// at a fault. The summary names the trust check's state from trust, the record that the check writes as
// it goes (null for none); a terminate handler takes the type and message of a C++ exception of the
// host's own that escapes.
[[nodiscard]] bool InstallCrashReporter(const TrustState* trust) noexcept;

// Tells the reporter that the host's own start-up is over: its thread then binds dbghelp, which start-up
// cannot spare the time for. A fault before that binds it when the fault comes.
void CrashReporterStartupDone() noexcept;

} // namespace RevuvIrez
