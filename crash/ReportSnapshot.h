// What a crash report says, gathered into plain fields: the report's text is formatted from this alone,
// so that it can be made up in a test as well as read from a faulting process.
#pragma once

#include "ModuleList.h"

#include <windows.h> // SYSTEMTIME, DWORD, ULONG_PTR

namespace RevuvIrez
{

constexpr int MaxReportFrames = 64; // the walk and the scan after it, together
// A code the platform itself gives a fatal application exit; the report of a SIGABRT carries it.
constexpr DWORD AbortExceptionCode = 0x40000015; // STATUS_FATAL_APP_EXIT

// The host and Windows, as the report names them; read ahead of any fault.
struct HostDescription
{
    char HostVersion[32] = {}; // the executable's file version, or "unknown"
    char Windows[128] = {};    // "major.minor.build service-pack, architecture", or "unknown"
};

// One line of the faulting thread's stack.
struct FrameRecord
{
    ULONG_PTR Address = 0;
    bool Scanned = false; // found on the stack above where the walk ended, so possibly stale
};

// The lines of the stack, innermost first.
struct FrameList
{
    int Count = 0;
    FrameRecord Entries[MaxReportFrames];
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

// Everything the report's text is made from.
struct ReportSnapshot
{
    SYSTEMTIME Time = {}; // UTC; the report's file names carry the same time
    HostDescription Host;
    DWORD ProcessId = 0;
    DWORD ThreadId = 0; // the faulting thread
    ExceptionFacts Exception;
    ModuleList Modules;
    FrameList Frames;
};

} // namespace RevuvIrez
