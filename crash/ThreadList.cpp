#include "ThreadList.h"

#include "OwnMemory.h"
#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h> // OpenThread, SuspendThread, GetThreadContext

#include <winternl.h> // NtQuerySystemInformation, NtQueryInformationThread

namespace RevuvIrez
{

namespace
{

constexpr NTSTATUS StatusSuccess = 0;
// What NtQueryInformationThread gives for ThreadBasicInformation: ntdll's layout, which winternl.h leaves
// out.
struct BasicThreadInformation
{
    NTSTATUS ExitStatus;
    void* TebBaseAddress;
    CLIENT_ID ClientId;
    ULONG_PTR AffinityMask;
    LONG Priority;
    LONG BasePriority;
};

// The ids of this process's threads from the system's list into ids, as many as fit; how many it lists,
// or -1 when the list cannot be read (it may not fit the buffer).
int ListThreadIds(ThreadScratch& scratch, DWORD (&ids)[MaxReportThreads + 2]) noexcept
{
    ULONG length = 0;
    if (NtQuerySystemInformation(SystemProcessInformation, scratch.SystemList, sizeof scratch.SystemList,
                                 &length) != StatusSuccess)
        return -1;
    const auto processId = static_cast<ULONG_PTR>(GetCurrentProcessId());
    ULONG offset = 0;
    for (;;)
    {
        if (offset > sizeof scratch.SystemList - sizeof(SYSTEM_PROCESS_INFORMATION))
            return -1;
        const auto* process =
            reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(scratch.SystemList + offset);
        if (reinterpret_cast<ULONG_PTR>(process->UniqueProcessId) == processId)
        {
            // The threads follow the process's entry.
            const auto* thread = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(process + 1);
            const ULONG room = (sizeof scratch.SystemList - offset - sizeof *process) / sizeof *thread;
            const ULONG count = process->NumberOfThreads < room ? process->NumberOfThreads : room;
            int kept = 0;
            for (ULONG i = 0; i < count && kept < MaxReportThreads + 2; ++i)
                ids[kept++] =
                    static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(thread[i].ClientId.UniqueThread));
            return static_cast<int>(count);
        }
        if (process->NextEntryOffset == 0)
            return -1;
        offset += process->NextEntryOffset;
    }
}

// Reads another thread while it is suspended: its context into scratch.Context, its stack's bounds into
// thread and the live part of its stack into the walk's copy. false where the thread could not be read.
bool ReadSuspendedThread(DWORD threadId, ThreadScratch& scratch, FaultingThread& thread) noexcept
{
    const UniqueHandle handle(
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId));
    if (!handle || SuspendThread(handle.get()) == static_cast<DWORD>(-1))
        return false;
    // Between the suspension and the resumption: no lock, no allocation, nothing but reads.
    scratch.Context = {};
    scratch.Context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    BasicThreadInformation basic = {};
    NT_TIB block = {};
    bool read = GetThreadContext(handle.get(), &scratch.Context) != FALSE &&
                NtQueryInformationThread(handle.get(), ThreadBasicInformation, &basic, sizeof basic,
                                         nullptr) == StatusSuccess &&
                ReadOwnMemory(basic.TebBaseAddress, &block, sizeof block);
    StackWalkScratch& walk = scratch.Walk;
    walk.CopyLength = 0;
    walk.Window = false;
    if (read)
    {
        thread.StackBase = reinterpret_cast<ULONG_PTR>(block.StackBase);
        thread.StackLimit = reinterpret_cast<ULONG_PTR>(block.StackLimit);
        const ULONG_PTR from = scratch.Context.Esp & ~static_cast<ULONG_PTR>(sizeof(ULONG_PTR) - 1);
        if (from >= thread.StackLimit && from < thread.StackBase)
        {
            const ULONG_PTR live = thread.StackBase - from;
            const ULONG_PTR length = live < StackCopySize ? live : StackCopySize;
            if (ReadOwnMemory(from, walk.Copy, length))
            {
                walk.CopyStart = from;
                walk.CopyLength = length;
            }
        }
    }
    IgnoreResult(ResumeThread(handle.get()));
    return read;
}

} // namespace

void GatherThreads(const FaultingThread& faulting, const CONTEXT* fromThrow, const ModuleList& modules,
                   ThreadScratch& scratch, ThreadList& threads) noexcept
{
    const StackWalkSession session; // one for every thread's walk
    threads.Count = 0;
    ThreadRecord& first = threads.Entries[threads.Count++];
    first.ThreadId = faulting.ThreadId;
    first.Walked = true;
    // The faulting thread waits for its report: its stack is read as it is, through a window.
    scratch.Walk.CopyLength = 0;
    scratch.Walk.Window = true;
    WalkStack(faulting, modules, scratch.Walk, first.Frames, fromThrow);

    DWORD ids[MaxReportThreads + 2] = {};
    const int listed = ListThreadIds(scratch, ids);
    threads.ListFailed = listed < 0;
    threads.Listed = 0;
    const DWORD writer = GetCurrentThreadId();
    const int named = listed < MaxReportThreads + 2 ? listed : MaxReportThreads + 2;
    for (int i = 0; i < named; ++i)
    {
        if (ids[i] == writer)
            continue;
        ++threads.Listed;
        if (ids[i] == faulting.ThreadId || threads.Count >= MaxReportThreads)
            continue;
        ThreadRecord& record = threads.Entries[threads.Count++];
        record.ThreadId = ids[i];
        record.Frames = FrameList{};
        FaultingThread thread;
        thread.ThreadId = ids[i];
        thread.Context = &scratch.Context;
        record.Walked = ReadSuspendedThread(ids[i], scratch, thread);
        if (record.Walked)
            WalkStack(thread, modules, scratch.Walk, record.Frames);
    }
    // Threads past those the ids kept are counted all the same.
    if (listed > named)
        threads.Listed += listed - named;
    scratch.Walk.CopyLength = 0;
    scratch.Walk.Window = false;
}

} // namespace RevuvIrez
