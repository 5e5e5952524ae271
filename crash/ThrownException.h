// The C++ exception that escaped and ended in std::terminate and abort(): its type, its message and where
// it was thrown, for the crash report.
//
// Every module of the hall links its own copy of the C++ run time, so the host's terminate handler sees
// only the host's own exceptions. A component's exception is found instead through the run time's header
// in front of the thrown object (the Itanium C++ ABI's, the same in every copy): GCC's throw, whose search
// for a handler fails at a noexcept frame, calls std::terminate without unwinding, so the pointers to the
// header and the thrower's frames are still on the stack when abort() raises SIGABRT. The header is read
// through safe reads and checked; nothing of the component is called.
#pragma once

#include "ModuleList.h"
#include "ReportSnapshot.h"
#include "StackWalk.h"

#include <windows.h> // CONTEXT

#include <unwind.h> // _Unwind_Exception

#include <cstddef>
#include <cstdint>

namespace RevuvIrez
{

// The run time's header in front of a thrown object, as libstdc++ lays it out (its __cxa_exception, the
// Itanium C++ ABI's): the type first, the unwinder's header last, the thrown object right after it.
struct ExceptionHeader
{
    const void* ExceptionType; // the std::type_info
    void* Destructor;
    void* UnexpectedHandler;
    void* TerminateHandler;
    void* NextException;
    int HandlerCount;
    int HandlerSwitchValue;
    const void* ActionRecord;
    const void* Lsda; // the handler frame's exception table
    uintptr_t CatchTemp;
    void* AdjustedPtr;
    _Unwind_Exception UnwindHeader;
};

// How far above the stack pointer at abort() the header's pointers are looked for: the run time's frames
// between the throw and abort() take a few hundred bytes.
constexpr ULONG_PTR ThrowSearchSize = 64 * 1024;

// In a terminate handler or a catch block, in this module's own run time: the current exception's type,
// and what() for a std::exception, into thrown. Nothing when there is none.
void TakeCurrentException(ThrownException& thrown) noexcept;

// A thrown exception found on a stack, and the call of its throw.
struct FoundThrow
{
    ThrownException Exception;
    bool CallFound = false;
    CONTEXT CallContext = {}; // the caller's just after its call of the throw, where CallFound
};

// Looks on the thread's stack, from from up to ThrowSearchSize above it, for a pointer to a thrown
// exception's header (or to the object after it) whose fields check out: its type's name into
// found.Exception, and the message of a std::runtime_error or std::logic_error, or one of the standard
// types derived from them, whose layout is known. Where the call of the throw is found too, CallContext is
// made the caller's context just after the call. false when no exception is found.
[[nodiscard]] bool FindThrownException(ULONG_PTR from, const FaultingThread& thread,
                                       const ModuleList& modules, StackWalkScratch& scratch,
                                       FoundThrow& found) noexcept;

// The readable form of a type name as GCC mangles it for type_info, without allocating: "St13runtime_error"
// becomes "std::runtime_error", "N9RevuvIrez5ErrorE" "RevuvIrez::Error", "5Error" "Error". A name of
// another form (a template, a pointer...) is copied as it is. The text is cut to size.
void DemangleTypeName(const char* mangled, char* out, size_t size) noexcept;

} // namespace RevuvIrez
