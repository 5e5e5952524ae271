// The hand-over of a fault from the thread that faulted to the writer thread, made at start-up. The
// faulting side records the pointers, signals and waits: it takes no lock and allocates nothing, since it
// may run with no stack left, inside the loader lock or on a corrupted heap.
#pragma once

#include "StackWalk.h"

#include <windows.h> // HANDLE, EXCEPTION_POINTERS, LPTHREAD_START_ROUTINE

namespace RevuvIrez
{

// What the faulting thread recorded of the first fault, for the writer.
struct RecordedFault
{
    EXCEPTION_POINTERS* Pointers = nullptr;
    FaultingThread Thread;
    bool Signal = false; // a SIGABRT rather than a structured exception
};

// What woke the writer.
enum class WriterWake
{
    Fault,       // a fault was handed over
    StartupOver, // the host's start-up is over and no fault came
    Failed,      // the wait itself failed: the writer writes nothing
};

// The events between the faulting threads, the host and the writer, and the fault handed over. One object
// for the process, made by Start and never torn down.
class CrashHandOver
{
public:
    // Makes the events and starts the writer thread on writer; false when either cannot be made.
    [[nodiscard]] bool Start(LPTHREAD_START_ROUTINE writer) noexcept;

    // On the faulting thread: claims the report for the first fault, hands it to the writer and waits for
    // the report, with a time limit. A fault of the writer itself ends the report as it stands and parks
    // the writer for good, so that the first fault goes on to the platform's handling with its own code.
    void HandOver(EXCEPTION_POINTERS* pointers, bool signal) noexcept;
    // Where the SIGABRT handler captures its thread's context, which the abort's record is made from.
    [[nodiscard]] CONTEXT& AbortContext() noexcept { return Abort.Context; }
    // On the SIGABRT handler's thread, after AbortContext is captured: hands the abort over.
    void HandOverAbort(DWORD code) noexcept;

    // Tells the writer that the host's own start-up is over.
    void StartupDone() noexcept;
    // On the writer: waits for a fault, or for the end of start-up and bindDelayMs after it; a fault in
    // that time wakes it as a fault.
    [[nodiscard]] WriterWake WaitUntilBindTime(DWORD bindDelayMs) noexcept;
    // On the writer: waits for a fault after the start-up.
    [[nodiscard]] WriterWake WaitForFault() noexcept;
    // The fault handed over; valid once a wait gave Fault.
    [[nodiscard]] const RecordedFault& Fault() const noexcept { return Recorded; }
    // On the writer: the report is written; the faulting thread goes on.
    void Finish() noexcept;

private:
    // The record SIGABRT is reported with: abort() raises no structured exception.
    struct AbortRecord
    {
        EXCEPTION_RECORD Record;
        CONTEXT Context;
        EXCEPTION_POINTERS Pointers;
    };

    HANDLE Request = nullptr;     // auto-reset: a fault's hand-over
    HANDLE StartupOver = nullptr; // manual-reset: the host's own start-up is over
    HANDLE Finished = nullptr;    // manual-reset: the report is written
    DWORD WriterThreadId = 0;
    volatile LONG Claimed = 0; // the first fault of the process claims the report
    RecordedFault Recorded;
    AbortRecord Abort = {};
};

} // namespace RevuvIrez
