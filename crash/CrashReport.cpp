// The crash reporter. The filter runs on a thread that may have no stack left, inside the loader lock or
// on a corrupted heap, so it does nothing but hand the exception over: the report is written by a thread
// made at start-up, with its folder name and buffers ready, which waits on an event until then.
//
// A component that sets its own top-level filter replaces this one, as the platform does it. The host
// does not also watch through a vectored handler: that sees every first-chance exception, including the
// ones a component handles itself, and cannot tell which of them will go unhandled. A component's filter
// that passes an exception on calls the filter it replaced, which is this one.
#include "CrashReport.h"

#include "HandOver.h"
#include "ProcessFacts.h"
#include "ReportWriter.h"
#include "ThrownException.h"
#include "util/DbghelpFunctions.h"
#include "util/IgnoreResult.h"

#include <windows.h> // SetUnhandledExceptionFilter, RtlCaptureContext, TerminateProcess

#include <csignal>
#include <cstdlib>
#include <exception>

namespace RevuvIrez
{

namespace
{

constexpr DWORD BindDelayMs = 2000; // from the end of the host's start-up to binding dbghelp

// The reporter of the process, made ahead: each part belongs to the unit that uses it.
struct Reporter
{
    CrashHandOver HandOver;
    ReportWriter Writer;
};

Reporter TheReporter;

DWORD WINAPI WriterThread(void*) noexcept
{
    // dbghelp is bound a while after the host's start-up is over (BindDelayMs, so that the start-up
    // component's own start, which follows, does not wait for the loader lock either), or at a fault that
    // comes first: loading it while the host starts would hold the loader lock that the host's own loads
    // wait for.
    CrashHandOver& handOver = TheReporter.HandOver;
    WriterWake woken = handOver.WaitUntilBindTime(BindDelayMs);
    IgnoreResult(DbghelpLibrary());
    DescribeHost(TheReporter.Writer.Snapshot.Host);
    if (woken == WriterWake::StartupOver)
        woken = handOver.WaitForFault();
    if (woken == WriterWake::Fault)
        WriteReport(TheReporter.Writer, handOver.Fault());
    handOver.Finish();
    return 0;
}

// The filter that was in place before, the run time's, which maps some exceptions to signals.
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) noexcept
{
    // The run time's filter goes first, as it did before: an exception it handles is no crash.
    const LONG previous = PreviousFilter != nullptr ? PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (previous != EXCEPTION_CONTINUE_SEARCH)
        return previous;
    TheReporter.HandOver.HandOver(pointers, /* signal */ false);
    // Once the report is written, or given up, the process ends with the exception's code, as the
    // platform would end it: what the platform does in the process after an unhandled exception runs on
    // the thread that faulted, which may have no stack left (under Wine a stack overflow then never
    // ends), and adds nothing that the report has not. A debugger attached gets the exception instead.
    if (!IsDebuggerPresent())
        IgnoreResult(TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode));
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() and an escaped C++ exception end here: msvcrt raises SIGABRT and then exits with code 3, with no
// structured exception for the filter. The report gets a record of its own, made from this thread's
// context, captured here so that the report's faulting address is this handler's.
void AbortHandler(int) noexcept
{
    RtlCaptureContext(&TheReporter.HandOver.AbortContext());
    TheReporter.HandOver.HandOverAbort(AbortExceptionCode);
}

// The terminate handler that was in place before, the run time's, which names the exception on stderr.
std::terminate_handler PreviousTerminate = nullptr;

// An exception of the host's own code that escapes ends here, in the host's copy of the C++ run time (each
// module has its own): its type and what() are taken for the report before abort(). A component's
// exception ends in its own run time's handler, and the writer finds it through its header instead.
void TerminateHandler() noexcept
{
    TakeCurrentException(TheReporter.Writer.HostThrown);
    if (PreviousTerminate != nullptr)
        PreviousTerminate();
    abort();
}

} // namespace

void CrashReporterStartupDone() noexcept
{
    TheReporter.HandOver.StartupDone();
}

bool InstallCrashReporter(const TrustState* trust) noexcept
{
    // Without a folder the filter is set all the same: the writer then says why there is no report, and
    // the process still ends as below.
    IgnoreResult(TheReporter.Writer.Folder.Locate());
    // Before the writer starts: it reads both only at a fault.
    CopyCommandLine(TheReporter.Writer.Snapshot.Process);
    TheReporter.Writer.Snapshot.Trust = trust;
    if (!TheReporter.HandOver.Start(WriterThread))
        return false;
    PreviousFilter = SetUnhandledExceptionFilter(CrashFilter);
    IgnoreResult(signal(SIGABRT, AbortHandler));
    PreviousTerminate = std::set_terminate(TerminateHandler);
    return true;
}

} // namespace RevuvIrez
