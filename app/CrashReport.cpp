// The crash reporter. The filter runs on a thread that may have no stack left, inside the loader lock or
// on a corrupted heap, so it does nothing but hand the exception over: the report is written by a thread
// made at start-up, with its folder name and buffers ready, which waits on an event until then.
//
// A component that sets its own top-level filter replaces this one, as the platform does it. The host
// does not also watch through a vectored handler: that sees every first-chance exception, including the
// ones a component handles itself, and cannot tell which of them will go unhandled. A component's filter
// that passes an exception on calls the filter it replaced, which is this one.
#include "CrashReport.h"

#include "util/DbghelpFunctions.h"

#include <windows.h>

#include <psapi.h> // K32EnumProcessModules, in kernel32 from Windows 7 on

#include <csignal>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace RevuvIrez
{

namespace
{

constexpr DWORD HandOverLimitMs = 30000; // a writer that hangs must not keep the process from ending
constexpr DWORD BindDelayMs = 2000;      // from the end of the host's start-up to binding dbghelp
constexpr int KeptReports = 10;
constexpr int MaxModules = 512;
constexpr int MaxFrames = 64;
constexpr size_t SummarySize = 128 * 1024;
// A code the platform itself gives a fatal application exit; the report of a SIGABRT carries it.
constexpr DWORD AbortExceptionCode = 0x40000015; // STATUS_FATAL_APP_EXIT

// Everything the writer needs, made ahead: nothing here is allocated after start-up.
struct ReporterState
{
    wchar_t Folder[MAX_PATH] = {};
    HANDLE Request = nullptr;     // auto-reset: the filter's hand-over
    HANDLE StartupDone = nullptr; // manual-reset: the host's own start-up is over
    HANDLE Finished = nullptr;    // manual-reset: the report is written
    DWORD WriterThreadId = 0;
    volatile LONG Claimed = 0; // the first fault of the process claims the report
    EXCEPTION_POINTERS* Pointers = nullptr;
    DWORD FaultThreadId = 0;
    ULONG_PTR StackBase = 0; // the faulting thread's stack, from its own thread block
    ULONG_PTR StackLimit = 0;
    bool Signal = false; // a SIGABRT rather than an exception
    EXCEPTION_RECORD AbortRecord = {};
    CONTEXT AbortContext = {};
    EXCEPTION_POINTERS AbortPointers = {};
    char HostVersion[32] = "unknown";
    char Windows[128] = "unknown";
    HMODULE Modules[MaxModules] = {};
    // Each module's image and the span of its executable sections, copied from its headers.
    ULONG_PTR ModuleSizes[MaxModules] = {};
    ULONG_PTR CodeStarts[MaxModules] = {};
    ULONG_PTR CodeEnds[MaxModules] = {};
    DWORD TimeStamps[MaxModules] = {};
    CONTEXT WalkContext = {}; // the walk changes the context it is given
    wchar_t WideText[MAX_PATH * 2] = {};
    char Summary[SummarySize] = {};
    size_t SummaryLength = 0;
};

ReporterState State;

// Appends formatted text to the summary; what does not fit is cut off.
void Append(const char* format, ...) noexcept
{
    if (State.SummaryLength + 1 >= SummarySize)
        return;
    va_list arguments;
    va_start(arguments, format);
    const int written = _vsnprintf(State.Summary + State.SummaryLength, SummarySize - State.SummaryLength - 1,
                                   format, arguments);
    va_end(arguments);
    State.SummaryLength = written < 0 ? SummarySize - 1 : State.SummaryLength + static_cast<size_t>(written);
}

// A wide text as UTF-8 in a buffer of the state's; valid until the next call.
const char* Utf8(const wchar_t* text) noexcept
{
    static char buffer[MAX_PATH * 6];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (length <= 0)
        buffer[0] = '\0';
    return buffer;
}

// Copies size bytes at address of this process into out; false, rather than a fault, where they are not
// all readable. The writer reads the modules' headers and resources this way: a module that broke its
// own image must not bring the writer down.
bool ReadOwnMemory(const void* address, void* out, size_t size) noexcept
{
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), address, out, size, &read) && read == size;
}

// The file version of a mapped module from its version resource, as "a.b.c.d"; false when it has none.
bool FileVersion(HMODULE module, char* out, size_t size) noexcept
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    // The fixed part comes after the header and its key, well within the first bytes.
    BYTE head[256] = {};
    const DWORD length = data != nullptr ? SizeofResource(module, resource) : 0;
    const DWORD copied = length < sizeof head ? length : static_cast<DWORD>(sizeof head);
    if (copied == 0 || !ReadOwnMemory(data, head, copied))
        return false;
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= copied; at += 4)
    {
        VS_FIXEDFILEINFO info = {};
        memcpy(&info, head + at, sizeof info);
        if (info.dwSignature == 0xFEEF04BD)
        {
            (void)_snprintf(out, size, "%u.%u.%u.%u", HIWORD(info.dwFileVersionMS),
                            LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                            LOWORD(info.dwFileVersionLS));
            out[size - 1] = '\0';
            return true;
        }
    }
    return false;
}

// Copies what the report needs of a module's headers into slot i of the state; a module whose headers
// cannot be read keeps a size of 0 and holds no address.
void ReadModuleHeaders(int i) noexcept
{
    State.ModuleSizes[i] = State.CodeStarts[i] = State.CodeEnds[i] = 0;
    State.TimeStamps[i] = 0;
    const auto* base = reinterpret_cast<const BYTE*>(State.Modules[i]);
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS headers = {};
    if (!ReadOwnMemory(base, &dos, sizeof dos) ||
        !ReadOwnMemory(base + dos.e_lfanew, &headers, sizeof headers))
        return;
    const BYTE* sections = base + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                           headers.FileHeader.SizeOfOptionalHeader;
    ULONG_PTR start = ~static_cast<ULONG_PTR>(0);
    ULONG_PTR end = 0;
    for (WORD n = 0; n < headers.FileHeader.NumberOfSections; ++n)
    {
        IMAGE_SECTION_HEADER section = {};
        if (!ReadOwnMemory(sections + n * sizeof section, &section, sizeof section))
            return;
        if ((section.Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0)
            continue;
        start = section.VirtualAddress < start ? section.VirtualAddress : start;
        const ULONG_PTR sectionEnd = section.VirtualAddress + section.Misc.VirtualSize;
        end = sectionEnd > end ? sectionEnd : end;
    }
    State.ModuleSizes[i] = headers.OptionalHeader.SizeOfImage;
    State.TimeStamps[i] = headers.FileHeader.TimeDateStamp;
    State.CodeStarts[i] = end > start ? start : 0;
    State.CodeEnds[i] = end > start ? end : 0;
}

// The loaded modules into State.Modules, with their headers; their number.
int ListModules() noexcept
{
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), State.Modules, sizeof State.Modules, &needed))
        return 0;
    const DWORD count = needed / sizeof(HMODULE) < MaxModules ? needed / sizeof(HMODULE) : MaxModules;
    for (DWORD i = 0; i < count; ++i)
        ReadModuleHeaders(static_cast<int>(i));
    return static_cast<int>(count);
}

// The slot of the module that holds address, or -1.
int ModuleAt(ULONG_PTR address, int moduleCount) noexcept
{
    for (int i = 0; i < moduleCount; ++i)
    {
        const auto base = reinterpret_cast<ULONG_PTR>(State.Modules[i]);
        if (address >= base && address - base < State.ModuleSizes[i])
            return i;
    }
    return -1;
}

// Whether address lies among the executable sections of a loaded module: a possible return address.
bool InCode(ULONG_PTR address, int moduleCount) noexcept
{
    const int i = ModuleAt(address, moduleCount);
    if (i < 0)
        return false;
    const ULONG_PTR rva = address - reinterpret_cast<ULONG_PTR>(State.Modules[i]);
    return rva >= State.CodeStarts[i] && rva < State.CodeEnds[i];
}

// "module+0xoffset" for an address, or the bare address outside every module.
void AppendLocation(ULONG_PTR address, int moduleCount) noexcept
{
    const int i = ModuleAt(address, moduleCount);
    if (i < 0)
    {
        Append("0x%08lx", static_cast<unsigned long>(address));
        return;
    }
    const HMODULE module = State.Modules[i];
    wchar_t path[MAX_PATH] = {};
    (void)K32GetModuleFileNameExW(GetCurrentProcess(), module, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    Append("%s+0x%lx", Utf8(name != nullptr ? name + 1 : path),
           static_cast<unsigned long>(address - reinterpret_cast<ULONG_PTR>(module)));
}

// The name of an exception code, or null for one without.
const char* ExceptionName(DWORD code) noexcept
{
    static const struct
    {
        DWORD Code;
        const char* Name;
    } names[] = {
        {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
        {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
        {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
        {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
        {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000374, "STATUS_HEAP_CORRUPTION"},
        {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},
        {0xC06D007E, "delay-load: module not found"},
        {0xC06D007F, "delay-load: procedure not found"},
        {AbortExceptionCode, "SIGABRT"},
    };
    for (const auto& entry : names)
    {
        if (entry.Code == code)
            return entry.Name;
    }
    return nullptr;
}

// One line of the stack: "  #N module+0xoffset", then mark (empty, or " (scanned)").
void AppendFrame(int number, ULONG_PTR address, int moduleCount, const char* mark) noexcept
{
    Append("  #%d ", number);
    AppendLocation(address, moduleCount);
    Append("%s\n", mark);
}

// GCC leaves the frame pointer out of a leaf function even under -fno-omit-frame-pointer, and a walk from
// a fault in one takes its caller's return address from the frame pointer, losing the caller. Such a
// leaf shows in the return address on top of the stack: it follows a direct call (E8 rel32) to a
// function that begins at most LeafLimit bytes before the faulting address and pushes no frame pointer.
// Then the context is moved to that return address, as the leaf's ret would move it, and true returned.
bool StepOutOfFramelessLeaf(CONTEXT& context, int moduleCount) noexcept
{
    constexpr ULONG_PTR LeafLimit = 4096;
    ULONG_PTR returnAddress = 0;
    BYTE call[5] = {};
    if (!ReadOwnMemory(reinterpret_cast<const void*>(context.Esp), &returnAddress, sizeof returnAddress) ||
        !InCode(returnAddress, moduleCount) ||
        !ReadOwnMemory(reinterpret_cast<const void*>(returnAddress - sizeof call), call, sizeof call) ||
        call[0] != 0xE8)
        return false;
    LONG displacement = 0;
    memcpy(&displacement, call + 1, sizeof displacement);
    const ULONG_PTR callee = returnAddress + static_cast<ULONG_PTR>(displacement);
    BYTE prologue[3] = {};
    if (callee > context.Eip || context.Eip - callee > LeafLimit ||
        !ReadOwnMemory(reinterpret_cast<const void*>(callee), prologue, sizeof prologue))
        return false;
    // push ebp, then mov ebp, esp in either encoding: the function keeps a frame, which the walk follows.
    if (prologue[0] == 0x55 &&
        ((prologue[1] == 0x89 && prologue[2] == 0xE5) || (prologue[1] == 0x8B && prologue[2] == 0xEC)))
        return false;
    context.Eip = returnAddress;
    context.Esp += sizeof(ULONG_PTR);
    return true;
}

// Walks the faulting thread's stack with dbghelp from a copy of the exception's context, from the
// faulting address on (#0): dbghelp follows each module's unwind tables where it finds them and the frame
// pointer chain elsewhere. The number of frames written; scanFrom is where on the stack the walk ended,
// or 0 when it reached the thread's outermost frame.
int AppendWalkedFrames(int moduleCount, ULONG_PTR& scanFrom) noexcept
{
    const DbghelpFunctions* dbghelp = DbghelpLibrary();
    if (dbghelp == nullptr)
        return 0;
    const HANDLE process = GetCurrentProcess();
    State.WalkContext = *State.Pointers->ContextRecord;
    int frames = 0;
    if (StepOutOfFramelessLeaf(State.WalkContext, moduleCount))
    {
        AppendFrame(frames++, State.Pointers->ContextRecord->Eip, moduleCount, "");
    }
    STACKFRAME64 frame = {};
    frame.AddrPC.Offset = State.WalkContext.Eip;
    frame.AddrFrame.Offset = State.WalkContext.Ebp;
    frame.AddrStack.Offset = State.WalkContext.Esp;
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    // Without a handle of its own the walk is made with the writer's, which it uses for nothing on x86.
    const HANDLE opened =
        OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, State.FaultThreadId);
    const HANDLE thread = opened != nullptr ? opened : GetCurrentThread();
    (void)dbghelp->SetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
    const bool initialised = dbghelp->Initialize(process, nullptr, TRUE) != FALSE;
    while (frames < MaxFrames &&
           dbghelp->WalkStack(IMAGE_FILE_MACHINE_I386, process, thread, &frame, &State.WalkContext,
                              /* ReadMemoryRoutine */ nullptr, dbghelp->FunctionTableAccess,
                              dbghelp->ModuleBase,
                              /* TranslateAddress */ nullptr) &&
           frame.AddrPC.Offset != 0)
    {
        AppendFrame(frames++, static_cast<ULONG_PTR>(frame.AddrPC.Offset), moduleCount, "");
        scanFrom = frame.AddrReturn.Offset != 0 ? static_cast<ULONG_PTR>(frame.AddrStack.Offset) : 0;
    }
    if (initialised)
        (void)dbghelp->Cleanup(process);
    if (opened != nullptr)
        (void)CloseHandle(opened);
    return frames;
}

// The faulting thread's stack: the frames the walk finds, then, where the walk ended before the thread's
// outermost frame, the return addresses found on the stack above that point, marked as scanned (a scan
// can list a stale address too). Without dbghelp the whole stack is scanned from the faulting address on.
void AppendStack(const CONTEXT& context, int moduleCount) noexcept
{
    Append("Stack:\n");
    ULONG_PTR at = context.Esp;
    int frame = AppendWalkedFrames(moduleCount, at);
    if (frame == 0)
    {
        AppendFrame(frame++, context.Eip, moduleCount, "");
    }
    at &= ~static_cast<ULONG_PTR>(3);
    const bool bounded = State.StackBase != 0 && at >= State.StackLimit && at < State.StackBase;
    bool scanned = false;
    for (; bounded && at + sizeof(ULONG_PTR) <= State.StackBase && frame < MaxFrames; at += sizeof(ULONG_PTR))
    {
        const ULONG_PTR value = *reinterpret_cast<const ULONG_PTR*>(at);
        if (!InCode(value, moduleCount))
            continue;
        AppendFrame(frame++, value, moduleCount, " (scanned)");
        scanned = true;
    }
    if (scanned)
        Append("  (frames without a mark were walked; those marked scanned are code addresses found on the "
               "stack where the walk ended, and may be stale)\n");
}

// Writes the summary for the exception in State into file.
void WriteSummary(HANDLE file, const SYSTEMTIME& time) noexcept
{
    State.SummaryLength = 0;
    const EXCEPTION_RECORD& record = *State.Pointers->ExceptionRecord;
    const CONTEXT& context = *State.Pointers->ContextRecord;
    const int moduleCount = ListModules();
    Append("RevuvIrezHall crash report\n");
    Append("Time: %04u-%02u-%02u %02u:%02u:%02u.%03u UTC\n", time.wYear, time.wMonth, time.wDay, time.wHour,
           time.wMinute, time.wSecond, time.wMilliseconds);
    Append("Host version: %s\n", State.HostVersion);
    Append("Windows: %s\n", State.Windows);
    Append("Process: %lu, thread %lu\n", GetCurrentProcessId(), State.FaultThreadId);
    if (State.Signal)
    {
        Append("Exception: SIGABRT (abort), reported as 0x%08lx\n", record.ExceptionCode);
    }
    else
    {
        const char* name = ExceptionName(record.ExceptionCode);
        Append("Exception: 0x%08lx %s\n", record.ExceptionCode, name != nullptr ? name : "(unnamed)");
    }
    Append("Address: 0x%08lx\n",
           static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress)));
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2)
    {
        const ULONG_PTR kind = record.ExceptionInformation[0];
        Append("Access: %s of address 0x%08lx\n",
               kind == 0   ? "read"
               : kind == 1 ? "write"
                           : "execution",
               static_cast<unsigned long>(record.ExceptionInformation[1]));
    }
    Append("Module: ");
    AppendLocation(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress), moduleCount);
    Append("\n");
    AppendStack(context, moduleCount);
    Append("Modules:\n");
    for (int i = 0; i < moduleCount; ++i)
    {
        char version[32] = "-";
        (void)FileVersion(State.Modules[i], version, sizeof version);
        (void)K32GetModuleFileNameExW(GetCurrentProcess(), State.Modules[i], State.WideText, MAX_PATH);
        Append("  0x%08lx 0x%08lx %08lx %s %s\n",
               static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(State.Modules[i])),
               static_cast<unsigned long>(State.ModuleSizes[i]), State.TimeStamps[i], version,
               Utf8(State.WideText));
    }
    DWORD written = 0;
    (void)WriteFile(file, State.Summary, static_cast<DWORD>(State.SummaryLength), &written, nullptr);
}

// Deletes the oldest report pairs until fewer than KeptReports remain; names begin with the time, so the
// oldest sorts first.
void PruneReports() noexcept
{
    wchar_t pattern[MAX_PATH] = {};
    (void)_snwprintf_s(pattern, MAX_PATH, _TRUNCATE, L"%s\\*_RevuvIrezHall.txt", State.Folder);
    for (;;)
    {
        WIN32_FIND_DATAW found = {};
        HANDLE search = FindFirstFileW(pattern, &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        int count = 0;
        wchar_t oldest[MAX_PATH] = {};
        do
        {
            ++count;
            if (oldest[0] == L'\0' || wcscmp(found.cFileName, oldest) < 0)
                (void)wcscpy_s(oldest, MAX_PATH, found.cFileName);
        } while (FindNextFileW(search, &found));
        (void)FindClose(search);
        if (count < KeptReports)
            return;
        wchar_t path[MAX_PATH] = {};
        (void)_snwprintf_s(path, MAX_PATH, _TRUNCATE, L"%s\\%s", State.Folder, oldest);
        if (!DeleteFileW(path))
            return; // a report that cannot go stops the pruning rather than loop
        const size_t length = wcslen(path);
        if (length > 4)
        {
            (void)wcscpy_s(path + length - 4, 5, L".dmp");
            (void)DeleteFileW(path);
        }
    }
}

// Creates every folder of State.Folder that is missing.
void CreateFolder() noexcept
{
    wchar_t path[MAX_PATH] = {};
    (void)wcscpy_s(path, MAX_PATH, State.Folder);
    for (wchar_t* at = path + 3; *at != L'\0'; ++at)
    {
        if (*at == L'\\')
        {
            *at = L'\0';
            (void)CreateDirectoryW(path, nullptr); // an existing folder is fine
            *at = L'\\';
        }
    }
    (void)CreateDirectoryW(path, nullptr);
}

// Writes the report pair for the exception in State.
void WriteReport() noexcept
{
    SYSTEMTIME time = {};
    GetSystemTime(&time);
    CreateFolder();
    PruneReports();
    wchar_t path[MAX_PATH] = {};
    (void)_snwprintf_s(path, MAX_PATH, _TRUNCATE, L"%s\\%04u%02u%02u-%02u%02u%02u-%03u_%lu_RevuvIrezHall.dmp",
                       State.Folder, time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                       time.wSecond, time.wMilliseconds, GetCurrentProcessId());
    const size_t length = wcslen(path);
    // The summary first: it needs no tool to read, and a dump that faults part-way leaves it whole.
    (void)wcscpy_s(path + length - 4, 5, L".txt");
    HANDLE summary = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (summary != INVALID_HANDLE_VALUE)
    {
        WriteSummary(summary, time);
        (void)CloseHandle(summary);
    }
    (void)wcscpy_s(path + length - 4, 5, L".dmp");
    if (const DbghelpFunctions* dbghelp = DbghelpLibrary())
    {
        HANDLE dump =
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (dump != INVALID_HANDLE_VALUE)
        {
            MINIDUMP_EXCEPTION_INFORMATION exception = {};
            exception.ThreadId = State.FaultThreadId;
            exception.ExceptionPointers = State.Pointers;
            exception.ClientPointers = FALSE;
            const auto type = static_cast<MINIDUMP_TYPE>(
                MiniDumpNormal | MiniDumpWithDataSegs | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);
            (void)dbghelp->WriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, type, &exception,
                                     nullptr, nullptr);
            (void)CloseHandle(dump);
        }
    }
}

// What the summary says of the host and of Windows; read on the writer thread, after start-up.
void PrepareDescriptions() noexcept
{
    (void)FileVersion(GetModuleHandleW(nullptr), State.HostVersion, sizeof State.HostVersion);
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool known = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) != FALSE;
#pragma GCC diagnostic pop
    SYSTEM_INFO system = {};
    GetNativeSystemInfo(&system);
    const char* architecture = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? "x64"
                               : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? "x86"
                               : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "arm64"
                                                                                               : "other";
    if (known)
        (void)_snprintf(State.Windows, sizeof State.Windows, "%lu.%lu.%lu %s, %s", version.dwMajorVersion,
                        version.dwMinorVersion, version.dwBuildNumber, Utf8(version.szCSDVersion),
                        architecture);
    State.Windows[sizeof State.Windows - 1] = '\0';
}

DWORD WINAPI WriterThread(void*) noexcept
{
    // dbghelp is bound a while after the host's start-up is over (BindDelayMs, so that the start-up
    // component's own start, which follows, does not wait for the loader lock either), or at a fault that
    // comes first: loading it while the host starts would hold the loader lock that the host's own loads
    // wait for.
    const HANDLE events[] = {State.Request, State.StartupDone};
    DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1 && WaitForSingleObject(State.Request, BindDelayMs) == WAIT_OBJECT_0)
        woken = WAIT_OBJECT_0;
    (void)DbghelpLibrary();
    PrepareDescriptions();
    if (woken == WAIT_OBJECT_0 + 1)
        woken = WaitForSingleObject(State.Request, INFINITE);
    if (woken == WAIT_OBJECT_0)
        WriteReport();
    (void)SetEvent(State.Finished);
    return 0;
}

// Hands the exception to the writer and waits for the report, with a time limit. Takes no lock and
// allocates nothing. Any fault after the first writes no second report. A fault of the writer itself
// (a module so broken that reading it faults, in the writer's code or in dbghelp's) ends the report as it
// stands and parks the writer for good: the first fault then goes on to the platform's handling, with its
// own code, rather than the writer's.
void HandOver(EXCEPTION_POINTERS* pointers) noexcept
{
    if (GetCurrentThreadId() == State.WriterThreadId)
    {
        (void)SetEvent(State.Finished);
        for (;;)
            Sleep(INFINITE);
    }
    if (InterlockedCompareExchange(&State.Claimed, 1, 0) == 0)
    {
        // The thread block's stack bounds, read through FS as the compiler's intrinsic would.
        ULONG_PTR base = 0;
        ULONG_PTR limit = 0;
        __asm__ volatile("movl %%fs:0x04, %0\n\tmovl %%fs:0x08, %1" : "=r"(base), "=r"(limit));
        State.StackBase = base;
        State.StackLimit = limit;
        State.Pointers = pointers;
        State.FaultThreadId = GetCurrentThreadId();
        (void)SetEvent(State.Request);
    }
    (void)WaitForSingleObject(State.Finished, HandOverLimitMs);
}

// The filter that was in place before, the run time's, which maps some exceptions to signals.
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) noexcept
{
    // The run time's filter goes first, as it did before: an exception it handles is no crash.
    const LONG previous = PreviousFilter != nullptr ? PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (previous != EXCEPTION_CONTINUE_SEARCH)
        return previous;
    HandOver(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() and an escaped C++ exception end here: msvcrt raises SIGABRT and then exits with code 3, with no
// structured exception for the filter. The report gets a record of its own, made from this thread's context.
void AbortHandler(int) noexcept
{
    RtlCaptureContext(&State.AbortContext);
    State.AbortRecord.ExceptionCode = AbortExceptionCode;
    State.AbortRecord.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    State.AbortRecord.ExceptionAddress = reinterpret_cast<void*>(State.AbortContext.Eip);
    State.AbortPointers.ExceptionRecord = &State.AbortRecord;
    State.AbortPointers.ContextRecord = &State.AbortContext;
    State.Signal = true;
    HandOver(&State.AbortPointers);
}

} // namespace

void CrashReporterStartupDone() noexcept
{
    if (State.StartupDone != nullptr)
        (void)SetEvent(State.StartupDone);
}

bool InstallCrashReporter() noexcept
{
    wchar_t localAppData[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (_snwprintf_s(State.Folder, MAX_PATH, _TRUNCATE, L"%s\\Brannick\\RevuvIrez\\Crashes", localAppData) <
        0)
        return false;
    State.Request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    State.Finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    State.StartupDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (State.Request == nullptr || State.Finished == nullptr || State.StartupDone == nullptr)
        return false;
    // The thread and the events live as long as the process.
    HANDLE writer = CreateThread(nullptr, 0, WriterThread, nullptr, 0, &State.WriterThreadId);
    if (writer == nullptr)
        return false;
    (void)CloseHandle(writer);
    PreviousFilter = SetUnhandledExceptionFilter(CrashFilter);
    (void)signal(SIGABRT, AbortHandler);
    return true;
}

} // namespace RevuvIrez
