#include "HandOver.h"

#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h> // CreateEventW, CreateThread, NtCurrentTeb

namespace RevuvIrez
{

namespace
{

constexpr DWORD HandOverLimitMs = 30000; // a writer that hangs must not keep the process from ending

// The calling thread's own block, which a stack overflow leaves readable. NtCurrentTeb reads the block's
// self pointer at fs:[0x18]; GCC 12 takes that operand, a constant address, for an access past a null
// pointer and warns (-Warray-bounds), so the warning is off for this one call.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
const NT_TIB* ThreadBlock() noexcept
{
    return reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace

bool CrashHandOver::Start(LPTHREAD_START_ROUTINE writer) noexcept
{
    UniqueHandle request(CreateEventW(nullptr, /* bManualReset */ FALSE, /* bInitialState */ FALSE, nullptr));
    UniqueHandle startupOver(
        CreateEventW(nullptr, /* bManualReset */ TRUE, /* bInitialState */ FALSE, nullptr));
    UniqueHandle finished(CreateEventW(nullptr, /* bManualReset */ TRUE, /* bInitialState */ FALSE, nullptr));
    if (!request || !startupOver || !finished)
        return false;
    Request = request.get();
    StartupOver = startupOver.get();
    Finished = finished.get();
    const UniqueHandle thread(CreateThread(nullptr, 0, writer, nullptr, 0, &WriterThreadId));
    if (!thread)
    {
        Request = StartupOver = Finished = nullptr;
        return false;
    }
    // The events live as long as the process, past the static destructors: a fault may come at any time
    // until its end. The thread runs until then as well; its handle is not needed.
    IgnoreResult(request.release());
    IgnoreResult(startupOver.release());
    IgnoreResult(finished.release());
    return true;
}

void CrashHandOver::HandOver(EXCEPTION_POINTERS* pointers, bool signal) noexcept
{
    if (GetCurrentThreadId() == WriterThreadId)
    {
        IgnoreResult(SetEvent(Finished));
        for (;;)
            Sleep(INFINITE);
    }
    if (InterlockedCompareExchange(&Claimed, 1, 0) == 0)
    {
        const NT_TIB* block = ThreadBlock();
        Recorded.Thread.StackBase = reinterpret_cast<ULONG_PTR>(block->StackBase);
        Recorded.Thread.StackLimit = reinterpret_cast<ULONG_PTR>(block->StackLimit);
        Recorded.Thread.ThreadId = GetCurrentThreadId();
        Recorded.Thread.Context = pointers->ContextRecord;
        Recorded.Pointers = pointers;
        Recorded.Signal = signal;
        IgnoreResult(SetEvent(Request));
    }
    IgnoreResult(WaitForSingleObject(Finished, HandOverLimitMs));
}

void CrashHandOver::HandOverAbort(DWORD code) noexcept
{
    Abort.Record.ExceptionCode = code;
    Abort.Record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the record names the instruction the context holds
    Abort.Record.ExceptionAddress = reinterpret_cast<void*>(Abort.Context.Eip);
    Abort.Pointers.ExceptionRecord = &Abort.Record;
    Abort.Pointers.ContextRecord = &Abort.Context;
    HandOver(&Abort.Pointers, true);
}

void CrashHandOver::StartupDone() noexcept
{
    if (StartupOver != nullptr)
        IgnoreResult(SetEvent(StartupOver));
}

WriterWake CrashHandOver::WaitUntilBindTime(DWORD bindDelayMs) noexcept
{
    const HANDLE events[] = {Request, StartupOver};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0)
        return WriterWake::Fault;
    if (woken != WAIT_OBJECT_0 + 1)
        return WriterWake::Failed;
    return WaitForSingleObject(Request, bindDelayMs) == WAIT_OBJECT_0 ? WriterWake::Fault
                                                                      : WriterWake::StartupOver;
}

WriterWake CrashHandOver::WaitForFault() noexcept
{
    return WaitForSingleObject(Request, INFINITE) == WAIT_OBJECT_0 ? WriterWake::Fault : WriterWake::Failed;
}

void CrashHandOver::Finish() noexcept
{
    IgnoreResult(SetEvent(Finished));
}

} // namespace RevuvIrez
