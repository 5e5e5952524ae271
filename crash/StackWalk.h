// The faulting thread's stack as the crash report lists it: the frames dbghelp walks, then the return
// addresses found on the stack above where the walk ended.
#pragma once

#include "ModuleList.h"
#include "ReportSnapshot.h"

#include <windows.h> // CONTEXT, DWORD, ULONG_PTR

namespace RevuvIrez
{

// The thread that faulted, as the filter found it.
struct FaultingThread
{
    const CONTEXT* Context = nullptr; // the exception's
    DWORD ThreadId = 0;
    ULONG_PTR StackBase = 0; // from its own thread block: the stack's upper end, or 0 when not known
    ULONG_PTR StackLimit = 0;
};

// What the walk works in, made ahead so that the writer allocates nothing at a fault.
struct StackWalkScratch
{
    CONTEXT Context = {};       // the walk changes the context it is given
    ULONG_PTR Words[1024] = {}; // a page of the stack at a time, for the scan
};

// Fills frames with the thread's stack: the walked frames from the faulting address on (#0), then, where
// the walk ended before the thread's outermost frame, the scanned ones. Without dbghelp the whole stack
// is scanned from the faulting address on.
void WalkStack(const FaultingThread& thread, const ModuleList& modules, StackWalkScratch& scratch,
               FrameList& frames) noexcept;

// GCC leaves the frame pointer out of a leaf function even under -fno-omit-frame-pointer, and a walk from
// a fault in one takes its caller's return address from the frame pointer, losing the caller. Such a leaf
// shows in the return address on top of the stack: it follows a direct call (E8 rel32) to a function that
// begins at most 4096 bytes before the faulting address and pushes no frame pointer. Then context is
// moved to that return address, as the leaf's ret would move it, and true returned.
[[nodiscard]] bool StepOutOfFramelessLeaf(CONTEXT& context, const ModuleList& modules) noexcept;

// Adds to frames, marked as scanned, each word of the thread's stack from the address from up to its base
// that points into a module's code, until frames is full. Nothing when from is not on the stack; the
// scan stops at the first part of the stack that cannot be read.
void ScanStack(ULONG_PTR from, const FaultingThread& thread, const ModuleList& modules,
               StackWalkScratch& scratch, FrameList& frames) noexcept;

} // namespace RevuvIrez
