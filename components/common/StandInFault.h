// The ways a stand-in faults on request, for the crash report's tests. A stand-in calls FaultIfAsked
// with the name of its environment variable at the top of one of its exported calls; the variable's
// value picks the fault:
//   read, write   an access violation reading or writing address 0
//   stack         a stack overflow
//   throw         a C++ exception that escapes the exported call (and ends in std::terminate)
//   abort         abort()
//   thread        an access violation on a second thread, which the calling thread waits for
//   twice         two threads that fault at the same time
//   version       the executable's version resource made unreadable in memory, then an access violation
// Each way is a function of its own that the report's stack names, kept out of line and away from the
// optimiser, which would otherwise fold the faults away. Each module that includes this has its own copy.
// The exception-escape check follows the throw fault up through every noexcept caller to the exported
// calls, which say so where they are suppressed: only that fault gets there, and it ends the process.
#pragma once

#include "StandInJournal.h"
#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace StandIn
{

inline volatile int* volatile FaultAddress = nullptr;
inline volatile int RecursionEnd = -1;

__attribute__((noinline)) inline int FaultRead() noexcept
{
    return *FaultAddress;
}

__attribute__((noinline)) inline void FaultWrite() noexcept
{
    *FaultAddress = 1;
}

__attribute__((noinline)) inline int FaultRecurse(int depth) noexcept
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == RecursionEnd) // never: the stack runs out first
        return 0;
    return FaultRecurse(depth + 1) + frame[0];
}

__attribute__((noinline)) inline void FaultThrow()
{
    throw std::runtime_error("stand-in fault");
}

// An exception that leaves a noexcept call ends in std::terminate, as one that leaves the component would.
// NOLINTNEXTLINE(bugprone-exception-escape): the escape is the fault
__attribute__((noinline)) inline void FaultThrowOut() noexcept
{
    FaultThrow();
}

__attribute__((noinline)) inline void FaultAbort() noexcept
{
    abort();
}

__attribute__((noinline)) inline DWORD WINAPI FaultThread(void*) noexcept
{
    FaultWrite();
    return static_cast<DWORD>(RecursionEnd); // read after the call, so that the call stays one
}

// Runs threads of FaultThread and waits for them: the process ends in their faults.
inline void FaultOnThreads(int count) noexcept
{
    RevuvIrez::UniqueHandle threads[2];
    for (int i = 0; i < count && i < 2; ++i)
        threads[i].reset(CreateThread(nullptr, 0, FaultThread, nullptr, 0, nullptr));
    for (const RevuvIrez::UniqueHandle& thread : threads)
    {
        if (thread)
            RevuvIrez::IgnoreResult(WaitForSingleObject(thread.get(), INFINITE));
    }
}

// Points the data entry of the executable's version resource far outside its image, so that whoever
// reads the resource faults, and then faults itself. Returns when the resource cannot be found or changed.
__attribute__((noinline)) inline void FaultVersion() noexcept
{
    // FindResourceW gives the resource's data entry in the mapped image.
    auto* entry = reinterpret_cast<IMAGE_RESOURCE_DATA_ENTRY*>(
        FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)));
    DWORD protection = 0;
    if (entry == nullptr || !VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection))
        return;
    entry->OffsetToData = 0x7ff00000; // beyond any 32-bit image's end
    RevuvIrez::IgnoreResult(FaultRead());
}

// Faults as the environment variable named says; returns when it names no fault.
// NOLINTNEXTLINE(bugprone-exception-escape): the throw fault, which ends the process in FaultThrowOut
__attribute__((noinline)) inline void FaultIfAsked(const wchar_t* variable) noexcept
{
    const std::wstring fault = Environment(variable);
    if (fault.empty())
        return;
    Journal(L"%ls Fault %ls", OwnModuleName().c_str(), fault.c_str());
    if (fault == L"read")
        RevuvIrez::IgnoreResult(FaultRead()); // the read faults: there is no value
    else if (fault == L"write")
        FaultWrite();
    else if (fault == L"stack")
        RevuvIrez::IgnoreResult(FaultRecurse(0)); // never returns
    else if (fault == L"throw")
        FaultThrowOut();
    else if (fault == L"abort")
        FaultAbort();
    else if (fault == L"thread")
        FaultOnThreads(1);
    else if (fault == L"twice")
        FaultOnThreads(2);
    else if (fault == L"version")
        FaultVersion();
}

} // namespace StandIn
