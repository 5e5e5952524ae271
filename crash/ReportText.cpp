#include "ReportText.h"
#include "util/IgnoreResult.h"

#include <windows.h> // WideCharToMultiByte

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace RevuvIrez
{

namespace
{

// The UTF-8 form of text into out, empty when it does not fit.
void ConvertToUtf8(const wchar_t* text, char* out, int size) noexcept
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr);
    if (length <= 0)
        out[0] = '\0';
}

const char* ArchitectureName(WORD architecture) noexcept
{
    switch (architecture)
    {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "x64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "arm64";
    default:
        return "other";
    }
}

// "module+0xoffset" for an address, or the bare address outside every module.
void AppendLocation(ReportText& text, const ModuleList& modules, ULONG_PTR address) noexcept
{
    const ModuleRecord* module = ModuleAt(modules, address);
    if (module == nullptr)
    {
        text.Append("0x%08lx", static_cast<unsigned long>(address));
        return;
    }
    const wchar_t* name = wcsrchr(module->Path, L'\\');
    text.Append("%s+0x%lx", text.Utf8(name != nullptr ? name + 1 : module->Path),
                static_cast<unsigned long>(address - module->Base));
}

void AppendException(const ExceptionFacts& exception, ReportText& text) noexcept
{
    if (exception.Signal)
    {
        text.Append("Exception: SIGABRT (abort), reported as 0x%08lx\n", exception.Code);
    }
    else
    {
        const char* name = ExceptionName(exception.Code);
        text.Append("Exception: 0x%08lx %s\n", exception.Code, name != nullptr ? name : "(unnamed)");
    }
    text.Append("Address: 0x%08lx\n", static_cast<unsigned long>(exception.Address));
    const bool aboutMemory =
        exception.Code == EXCEPTION_ACCESS_VIOLATION || exception.Code == EXCEPTION_IN_PAGE_ERROR;
    if (aboutMemory && exception.ParameterCount >= 2)
    {
        const ULONG_PTR kind = exception.Parameters[0];
        text.Append("Access: %s of address 0x%08lx\n",
                    kind == 0   ? "read"
                    : kind == 1 ? "write"
                                : "execution",
                    static_cast<unsigned long>(exception.Parameters[1]));
    }
}

// The frames, "  #N module+0xoffset", a scanned one marked so, and a note under them when any is.
void AppendStack(const ReportSnapshot& snapshot, ReportText& text) noexcept
{
    text.Append("Stack:\n");
    bool scanned = false;
    for (int number = 0; number < snapshot.Frames.Count; ++number)
    {
        const FrameRecord& frame = snapshot.Frames.Entries[number];
        text.Append("  #%d ", number);
        AppendLocation(text, snapshot.Modules, frame.Address);
        text.Append("%s\n", frame.Scanned ? " (scanned)" : "");
        scanned = scanned || frame.Scanned;
    }
    if (scanned)
        text.Append("  (frames without a mark were walked; those marked scanned are code addresses found on "
                    "the stack where the walk ended, and may be stale)\n");
}

// The debug id as symbol stores key a build: the GUID's fields as numbers, then the bytes of its last
// part, all in upper case, and the age in hex without leading zeros; "-" for a module without one.
void AppendDebugId(const ModuleRecord& module, ReportText& text) noexcept
{
    if (!module.HasDebugId)
    {
        text.Append("-");
        return;
    }
    const GUID& guid = module.DebugGuid;
    text.Append("%08lX%04X%04X", guid.Data1, guid.Data2, guid.Data3);
    for (const unsigned char byte : guid.Data4)
        text.Append("%02X", byte);
    text.Append("%lX", module.DebugAge);
}

// One line per module: base, size, time stamp, version, debug id and path, the path last as it may hold
// spaces.
void AppendModules(const ModuleList& modules, ReportText& text) noexcept
{
    text.Append("Modules:\n");
    for (int i = 0; i < modules.Count; ++i)
    {
        const ModuleRecord& module = modules.Entries[i];
        text.Append("  0x%08lx 0x%08lx %08lx %s ", static_cast<unsigned long>(module.Base),
                    static_cast<unsigned long>(module.Size), module.TimeStamp, module.Version);
        AppendDebugId(module, text);
        text.Append(" %s\n", text.Utf8(module.Path));
    }
}

} // namespace

void ReportText::Append(const char* format, ...) noexcept
{
    if (Used + 1 >= Capacity)
        return;
    va_list arguments;
    va_start(arguments, format);
    // msvcrt's _vsnprintf: -1, with the space filled, when the text does not fit.
    const int written = _vsnprintf(Storage + Used, Capacity - Used - 1, format, arguments);
    va_end(arguments);
    Used = written < 0 ? Capacity - 1 : Used + static_cast<size_t>(written);
}

const char* ReportText::Utf8(const wchar_t* text) noexcept
{
    ConvertToUtf8(text, Utf8Text, static_cast<int>(sizeof Utf8Text));
    return Utf8Text;
}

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

void DescribeWindows(const WindowsVersion& version, char* out, size_t size) noexcept
{
    // szCSDVersion holds 128 UTF-16 units, each at most 3 bytes of UTF-8.
    char servicePack[sizeof version.Info.szCSDVersion / sizeof(wchar_t) * 3 + 1];
    ConvertToUtf8(version.Info.szCSDVersion, servicePack, static_cast<int>(sizeof servicePack));
    IgnoreResult(_snprintf(out, size, "%lu.%lu.%lu %s, %s", version.Info.dwMajorVersion,
                           version.Info.dwMinorVersion, version.Info.dwBuildNumber, servicePack,
                           ArchitectureName(version.ProcessorArchitecture)));
    out[size - 1] = '\0'; // _snprintf leaves a text that fills the buffer unterminated
}

void FormatReport(const ReportSnapshot& snapshot, ReportText& text) noexcept
{
    const SYSTEMTIME& time = snapshot.Time;
    text.Append("RevuvIrezHall crash report\n");
    text.Append("Time: %04u-%02u-%02u %02u:%02u:%02u.%03u UTC\n", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    text.Append("Host version: %s\n", snapshot.Host.HostVersion);
    text.Append("Windows: %s\n", snapshot.Host.Windows);
    text.Append("Process: %lu, thread %lu\n", snapshot.ProcessId, snapshot.ThreadId);
    AppendException(snapshot.Exception, text);
    text.Append("Module: ");
    AppendLocation(text, snapshot.Modules, snapshot.Exception.Address);
    text.Append("\n");
    AppendStack(snapshot, text);
    AppendModules(snapshot.Modules, text);
}

} // namespace RevuvIrez
