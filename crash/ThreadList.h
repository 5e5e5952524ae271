// Every thread of the process as the crash report lists it: the faulting one first, walked from the
// exception's context, then the others, each read while it is suspended and walked once it runs again.
#pragma once

#include "ModuleList.h"
#include "ReportSnapshot.h"
#include "StackWalk.h"

#include <windows.h> // CONTEXT, BYTE

namespace RevuvIrez
{

constexpr size_t ThreadListBufferSize = 1024 * 1024; // the system's list of every process and its threads

// What the gathering works in, made ahead.
struct ThreadScratch
{
    StackWalkScratch Walk;
    CONTEXT Context = {}; // another thread's, as it was read
    alignas(8) BYTE SystemList[ThreadListBufferSize] = {};
};

// Fills threads: the faulting thread (walked from its exception's context, and from fromThrow after the
// run time's code where one is given), then each other thread of the process that the system lists, up
// to MaxReportThreads, the calling thread (the writer) left out. Another thread is suspended while its
// context, its stack's bounds (from its thread block) and the live part of its stack are copied, and
// resumed before its walk: dbghelp takes locks, which a suspended thread may hold.
void GatherThreads(const FaultingThread& faulting, const CONTEXT* fromThrow, const ModuleList& modules,
                   ThreadScratch& scratch, ThreadList& threads) noexcept;

} // namespace RevuvIrez
