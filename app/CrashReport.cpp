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
#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace RevuvIrez
{

namespace
{

constexpr DWORD HandOverLimitMs = 30000; // a writer that hangs must not keep the process from ending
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
    HANDLE Request = nullptr;  // auto-reset: the filter's hand-over
    HANDLE Finished = nullptr; // manual-reset: the report is written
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

// The NT headers of a module mapped in this process.
const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) noexcept
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
}

// The file version of a mapped module from its version resource, as "a.b.c.d"; false when it has none.
bool FileVersion(HMODULE module, char* out, size_t size) noexcept
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const BYTE* data = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (data == nullptr)
        return false;
    const DWORD length = SizeofResource(module, resource);
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= length; at += 4)
    {
        const auto* info = reinterpret_cast<const VS_FIXEDFILEINFO*>(data + at);
        if (info->dwSignature == 0xFEEF04BD)
        {
            (void)_snprintf(out, size, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS),
                            LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                            LOWORD(info->dwFileVersionLS));
            out[size - 1] = '\0';
            return true;
        }
    }
    return false;
}

// The loaded modules into State.Modules; their number.
int ListModules() noexcept
{
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), State.Modules, sizeof State.Modules, &needed))
        return 0;
    const DWORD count = needed / sizeof(HMODULE);
    return static_cast<int>(count < MaxModules ? count : MaxModules);
}

// The module that holds address, or null.
HMODULE ModuleAt(ULONG_PTR address, int moduleCount) noexcept
{
    for (int i = 0; i < moduleCount; ++i)
    {
        const auto base = reinterpret_cast<ULONG_PTR>(State.Modules[i]);
        if (address >= base && address - base < NtHeaders(State.Modules[i])->OptionalHeader.SizeOfImage)
            return State.Modules[i];
    }
    return nullptr;
}

// Whether address lies in an executable section of a loaded module: a possible return address.
bool InCode(ULONG_PTR address, int moduleCount) noexcept
{
    const HMODULE module = ModuleAt(address, moduleCount);
    if (module == nullptr)
        return false;
    const IMAGE_NT_HEADERS* headers = NtHeaders(module);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    const ULONG_PTR rva = address - reinterpret_cast<ULONG_PTR>(module);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
    {
        if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0 && rva >= section->VirtualAddress &&
            rva - section->VirtualAddress < section->Misc.VirtualSize)
            return true;
    }
    return false;
}

// "module+0xoffset" for an address, or the bare address outside every module.
void AppendLocation(ULONG_PTR address, int moduleCount) noexcept
{
    const HMODULE module = ModuleAt(address, moduleCount);
    if (module == nullptr)
    {
        Append("0x%08lx", static_cast<unsigned long>(address));
        return;
    }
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

// The faulting thread's stack from the exception's context: the faulting address, then the return
// addresses found on the stack from the stack pointer up (a scan, since the code keeps no frame pointer).
void AppendStack(const CONTEXT& context, int moduleCount) noexcept
{
    Append("Stack:\n  #0 ");
    AppendLocation(context.Eip, moduleCount);
    Append("\n");
    int frame = 1;
    ULONG_PTR at = context.Esp & ~static_cast<ULONG_PTR>(3);
    const bool bounded = State.StackBase != 0 && at >= State.StackLimit && at < State.StackBase;
    for (; bounded && at + sizeof(ULONG_PTR) <= State.StackBase && frame < MaxFrames; at += sizeof(ULONG_PTR))
    {
        const ULONG_PTR value = *reinterpret_cast<const ULONG_PTR*>(at);
        if (!InCode(value, moduleCount))
            continue;
        Append("  #%d ", frame++);
        AppendLocation(value, moduleCount);
        Append(" (scanned)\n");
    }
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
        const IMAGE_NT_HEADERS* headers = NtHeaders(State.Modules[i]);
        char version[32] = "-";
        (void)FileVersion(State.Modules[i], version, sizeof version);
        (void)K32GetModuleFileNameExW(GetCurrentProcess(), State.Modules[i], State.WideText, MAX_PATH);
        Append("  0x%08lx 0x%08lx %08lx %s %s\n",
               static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(State.Modules[i])),
               headers->OptionalHeader.SizeOfImage, headers->FileHeader.TimeDateStamp, version,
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
    (void)wcscpy_s(path + length - 4, 5, L".txt");
    HANDLE summary = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (summary != INVALID_HANDLE_VALUE)
    {
        WriteSummary(summary, time);
        (void)CloseHandle(summary);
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
    // Bound here rather than at start-up: loading dbghelp costs more than start-up can spare.
    (void)DbghelpLibrary();
    PrepareDescriptions();
    if (WaitForSingleObject(State.Request, INFINITE) == WAIT_OBJECT_0)
        WriteReport();
    (void)SetEvent(State.Finished);
    return 0;
}

// Hands the exception to the writer and waits for the report, with a time limit. Takes no lock and
// allocates nothing. A fault of the writer itself, or any fault after the first, writes no second report.
void HandOver(EXCEPTION_POINTERS* pointers) noexcept
{
    if (GetCurrentThreadId() == State.WriterThreadId)
        return;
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
    if (State.Request == nullptr || State.Finished == nullptr)
        return false;
    // The thread and both events live as long as the process.
    HANDLE writer = CreateThread(nullptr, 0, WriterThread, nullptr, 0, &State.WriterThreadId);
    if (writer == nullptr)
        return false;
    (void)CloseHandle(writer);
    PreviousFilter = SetUnhandledExceptionFilter(CrashFilter);
    (void)signal(SIGABRT, AbortHandler);
    return true;
}

} // namespace RevuvIrez
