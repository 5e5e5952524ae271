// What a crash report says, gathered into plain fields: the report's text is formatted from this alone,
// so that it can be made up in a test as well as read from a faulting process.
#pragma once

#include "ModuleList.h"
#include "trust/TrustState.h"

#include <windows.h> // SYSTEMTIME, DWORD, ULONG_PTR

namespace RevuvIrez
{

// The summary's layout, which its second line names: a reader tells the layouts apart by it.
constexpr int ReportFormat = 2;
// A stack keeps its innermost and its outermost frames; those between are counted and left out, so that
// a deep recursion costs neither the fault's frames nor the thread's start.
constexpr int FirstFramesKept = 40;
constexpr int LastFramesKept = 24;
constexpr int MaxReportFrames = FirstFramesKept + LastFramesKept; // the most a stack lists
constexpr int MaxReportThreads = 64;  // a process with more has the faulting one and the first others listed
constexpr int MaxCommandLine = 32768; // UTF-16 units: the platform's limit for a command line, terminator too
// A code the platform itself gives a fatal application exit; the report of a SIGABRT carries it.
constexpr DWORD AbortExceptionCode = 0x40000015; // STATUS_FATAL_APP_EXIT

// The host and Windows, as the report names them; read ahead of any fault.
struct HostDescription
{
    char HostVersion[32] = {}; // the executable's file version, or "unknown"
    char Windows[128] = {};    // "major.minor.build service-pack, architecture", or "unknown"
};

// The process at the fault.
struct ProcessFacts
{
    bool TimesKnown = false;
    SYSTEMTIME Started = {}; // UTC
    ULONGLONG UptimeMs = 0;  // from the start to the report's time
    bool MemoryKnown = false;
    SIZE_T WorkingSet = 0; // bytes
    SIZE_T PeakWorkingSet = 0;
    SIZE_T PrivateBytes = 0;
    wchar_t CommandLine[MaxCommandLine] = {}; // copied at start-up
};

// How a frame was found.
enum class FrameSource : unsigned char
{
    Walked,    // by the stack walk
    Scanned,   // a code address on the stack above where the walk ended, so possibly stale
    FromThrow, // walked from the call of the run time's throw, found through the exception it threw
};

// One line of a stack.
struct FrameRecord
{
    ULONG_PTR Address = 0;
    FrameSource Source = FrameSource::Walked;
};

// A stack, innermost first, as the report keeps it: the first frames, the last ones in a ring, and how
// many there were in all.
struct FrameList
{
    int Count = 0; // every frame added, kept or not
    FrameRecord First[FirstFramesKept];
    FrameRecord Last[LastFramesKept]; // frame n past the first ones at (n - FirstFramesKept) % LastFramesKept
    // Whether a frame left out has an address that none of the first frames has: no plain recursion.
    // (Every default of the report's records is zero, so that the writer's storage, made ahead, takes
    // no room in the executable's file.)
    bool LeftOutOther = false;
};

// Adds a frame as the outermost one so far; past the first frames it takes the oldest place of the ring.
void AddFrame(FrameList& frames, ULONG_PTR address, FrameSource source) noexcept;
// How many frames of the list are kept.
[[nodiscard]] int KeptFrames(const FrameList& frames) noexcept;
// The kept frame at index (0 to KeptFrames - 1) into record, with its number in the whole stack.
void KeptFrame(const FrameList& frames, int index, FrameRecord& record, int& number) noexcept;

// One thread of the process.
struct ThreadRecord
{
    DWORD ThreadId = 0;
    bool Walked = false; // whether its context could be read; without it the thread has no frames
    FrameList Frames;
};

// The threads, the faulting one first.
struct ThreadList
{
    int Count = 0;  // kept
    int Listed = 0; // how many threads the system listed for the process, the writer's own not counted
    bool ListFailed = false; // the system's list of threads could not be read
    ThreadRecord Entries[MaxReportThreads];
};

// The exception as its record gives it.
struct ExceptionFacts
{
    DWORD Code = 0;
    ULONG_PTR Address = 0;
    bool Signal = false;      // a SIGABRT rather than a structured exception
    DWORD ParameterCount = 0; // the record's NumberParameters, of which the first two are kept
    ULONG_PTR Parameters[2] = {};
};

// Where the facts of an escaped C++ exception come from.
enum class ThrownSource : unsigned char
{
    None,
    TerminateHandler, // the host's own terminate handler, in its own run time, before abort()
    ExceptionHeader,  // the run time's header of the exception, found through the faulting thread's stack
};

// The C++ exception that ended in abort(), where one is known.
struct ThrownException
{
    ThrownSource Source = ThrownSource::None;
    char TypeName[128] = {}; // as the type_info names it, mangled ("St13runtime_error")
    bool HasMessage = false;
    char Message[512] = {}; // what(), cut to fit
    ULONG_PTR TypeInfo = 0; // the type_info's address, which names the module of the run time that threw
};

// Everything the report's text is made from.
struct ReportSnapshot
{
    SYSTEMTIME Time = {}; // UTC; the report's file names carry the same time
    HostDescription Host;
    DWORD ProcessId = 0;
    DWORD ThreadId = 0; // the faulting thread
    ProcessFacts Process;
    ExceptionFacts Exception;
    ThrownException Thrown;
    ModuleList Modules;
    ThreadList Threads;                // the first is the faulting thread
    const TrustState* Trust = nullptr; // the trust check's record, or null without one
};

} // namespace RevuvIrez
