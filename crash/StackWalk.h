// A thread's stack as the crash report lists it: the frames dbghelp walks, to the thread's outermost
// frame, then the return addresses found on the stack above where the walk ended.
#pragma once

#include "ModuleList.h"
#include "ReportSnapshot.h"

#include <windows.h> // CONTEXT, DWORD, ULONG_PTR

namespace RevuvIrez
{

// A thread to walk: the one that faulted, as the filter found it, or another one as the writer read it.
struct FaultingThread
{
    const CONTEXT* Context = nullptr; // the exception's, or the one the writer read
    DWORD ThreadId = 0;
    ULONG_PTR StackBase = 0; // from its own thread block: the stack's upper end, or 0 when not known
    ULONG_PTR StackLimit = 0;
};

constexpr ULONG_PTR StackCopySize = 256 * 1024; // of another thread's stack, from its stack pointer up

// What the walk works in, made ahead so that the writer allocates nothing at a fault.
struct StackWalkScratch
{
    CONTEXT Context = {};       // the walk changes the context it is given
    ULONG_PTR Words[1024] = {}; // a page of the stack at a time, for the scan
    // A copy of the stack of a thread that runs on while it is walked, taken while it was suspended: the
    // walk and the scan read its stack from here, and the rest of memory as it is.
    ULONG_PTR CopyStart = 0;
    ULONG_PTR CopyLength = 0; // 0: the stack is read as it is
    BYTE Copy[StackCopySize] = {};
    // For a thread that waits while it is walked (the faulting one), the copy is a window that the walk
    // moves along the stack as it reads it: one read of memory for many frames rather than one for each
    // word dbghelp asks for, which under Wine is a call of the server each.
    bool Window = false;
};

// dbghelp's symbol handler for the walks of one report: initialised once for them all, since each
// initialisation reads every loaded module, and cleaned up at the end. A walk outside a session opens one
// of its own.
class StackWalkSession
{
public:
    // Opens the session, unless one is open already.
    StackWalkSession() noexcept;
    // Closes the session this object opened.
    ~StackWalkSession();
    StackWalkSession(const StackWalkSession&) = delete;
    StackWalkSession& operator=(const StackWalkSession&) = delete;

    // Whether a session is open now.
    [[nodiscard]] static bool Open() noexcept;

private:
    bool Owner = false;       // this object opened the session, which was not open before
    bool Initialised = false; // dbghelp's handler is initialised and must be cleaned up
};

// Copies size bytes at address into out, from the scratch's copy of the stack where they lie in it and
// from memory elsewhere; false where they cannot all be read.
[[nodiscard]] bool ReadStackMemory(const StackWalkScratch& scratch, ULONG_PTR address, void* out,
                                   size_t size) noexcept;

// Fills frames with the thread's stack: the walked frames from the faulting address on (#0), then, where
// the walk ended before the thread's outermost frame, the walk from fromThrow where one is given (the
// call of a C++ throw that ended in abort()), and the scanned ones after the last walk. Without dbghelp
// the whole stack is scanned from the faulting address on.
void WalkStack(const FaultingThread& thread, const ModuleList& modules, StackWalkScratch& scratch,
               FrameList& frames, const CONTEXT* fromThrow = nullptr) noexcept;

// GCC leaves the frame pointer out of a leaf function even under -fno-omit-frame-pointer, and a walk from
// a fault in one takes its caller's return address from the frame pointer, losing the caller. Such a leaf
// shows in the return address on top of the stack: it follows a direct call (E8 rel32) to a function that
// begins at most 4096 bytes before the faulting address and pushes no frame pointer. Then context is
// moved to that return address, as the leaf's ret would move it, and true returned.
[[nodiscard]] bool StepOutOfFramelessLeaf(CONTEXT& context, const ModuleList& modules) noexcept;

// Whether address lies among the executable sections of a loaded module: a possible return address.
[[nodiscard]] bool InCode(const ModuleList& modules, ULONG_PTR address) noexcept;

// Adds to frames, marked as scanned, each word of the thread's stack from the address from up to its base
// that points into a module's code. Nothing when from is not on the stack; the scan stops at the first
// part of the stack that cannot be read.
void ScanStack(ULONG_PTR from, const FaultingThread& thread, const ModuleList& modules,
               StackWalkScratch& scratch, FrameList& frames) noexcept;

} // namespace RevuvIrez
