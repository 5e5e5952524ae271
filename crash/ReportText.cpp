/*
 * Turns a snapshot of a faulting process into the plain text of a crash report. FormatReport runs
 * the sections in a fixed order, and they write through ReportText::Append into one buffer of
 * fixed capacity, so a report that outgrows it loses its end rather than failing. Wide strings
 * pass through a single conversion buffer that Utf8 and AppendUtf8 share, which allows one Utf8
 * result per Append call. Several facts that may be missing are printed as words such as
 * "unknown", so that the rest of the report still comes out.
 */
#include "ReportText.h"

#include "ThrownException.h"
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
    // The length -1 has the terminator converted too, so a result that fits is terminated.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr);
    // 0 means failure, also when out is too small, and may leave part of the text there without a
    // terminator. out needs room for at least one byte.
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
    // Other processor types still get a name, so the caller's %s is not handed a null.
    default:
        return "other";
    }
}

// The file name of the module that holds address, or "an unknown module".
void AppendModuleName(ReportText& text, const ModuleList& modules, ULONG_PTR address) noexcept
{
    const ModuleRecord* module = ModuleAt(modules, address);
    // name stays null for a path without a backslash, which is then printed whole. module is
    // tested before its Path is touched.
    const wchar_t* name = module != nullptr ? wcsrchr(module->Path, L'\\') : nullptr;
    text.Append("%s", module == nullptr ? "an unknown module"
                                        : text.Utf8(name != nullptr ? name + 1 : module->Path));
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
    // The offset does not depend on where the module was loaded: address 0x00401234 in a module
    // based at 0x00400000 gives "+0x1234".
    text.Append("%s+0x%lx", text.Utf8(name != nullptr ? name + 1 : module->Path),
                static_cast<unsigned long>(address - module->Base));
}

// Signal, not the code, decides the first line: an abort carries a code as well, but is written as
// SIGABRT without a look into the name table.
void AppendException(const ExceptionFacts& exception, ReportText& text) noexcept
{
    if (exception.Signal)
    {
        text.Append("Exception: SIGABRT (abort), reported as 0x%08lx\n", exception.Code);
    }
    else
    {
        const char* name = ExceptionName(exception.Code);
        // ExceptionName gives null for a code outside its table, and %s must not get that.
        text.Append("Exception: 0x%08lx %s\n", exception.Code, name != nullptr ? name : "(unnamed)");
    }
    text.Append("Address: 0x%08lx\n", static_cast<unsigned long>(exception.Address));
    const bool aboutMemory =
        exception.Code == EXCEPTION_ACCESS_VIOLATION || exception.Code == EXCEPTION_IN_PAGE_ERROR;
    // Parameters defaults to zeros, so without the count test a record that came without them
    // would read as "read of address 0x00000000".
    if (aboutMemory && exception.ParameterCount >= 2)
    {
        // Any kind but 0 and 1 is printed as execution; the platform reports that one as 8.
        const ULONG_PTR kind = exception.Parameters[0];
        text.Append("Access: %s of address 0x%08lx\n",
                    kind == 0   ? "read"
                    : kind == 1 ? "write"
                                : "execution",
                    static_cast<unsigned long>(exception.Parameters[1]));
    }
}

// The frames of a stack, "  #N module+0xoffset", a scanned one marked so, those left out of a long one
// counted on a line of their own, and a note under them for the kinds of frame it holds.
void AppendFrames(const FrameList& frames, const ModuleList& modules, ReportText& text) noexcept
{
    bool scanned = false;
    bool fromThrow = false;
    const int kept = KeptFrames(frames);
    for (int index = 0; index < kept; ++index)
    {
        FrameRecord frame;
        int number = 0;
        KeptFrame(frames, index, frame, number);
        // The gap lies between the first frames and the ring. With 70 frames added, 64 are kept:
        // after #39 comes a line for 6 frames, and the next one is #46.
        if (index == FirstFramesKept && frames.Count > kept)
            text.Append("  ... %d frames %s ...\n", frames.Count - kept,
                        frames.LeftOutOther ? "left out" : "repeated");
        // fromThrow is set only further down in the loop, so this note is written once, right
        // above the first such frame.
        if (frame.Source == FrameSource::FromThrow && !fromThrow)
            text.Append("  (the run time's frames between the throw and abort() keep no frame pointer; the "
                        "walk goes on from the call of the throw)\n");
        text.Append("  #%d ", number);
        AppendLocation(text, modules, frame.Address);
        text.Append("%s\n", frame.Source == FrameSource::Scanned ? " (scanned)" : "");
        scanned = scanned || frame.Source == FrameSource::Scanned;
        fromThrow = fromThrow || frame.Source == FrameSource::FromThrow;
    }
    if (scanned)
        text.Append("  (frames without a mark were walked; those marked scanned are code addresses found on "
                    "the stack where the walk ended, and may be stale)\n");
}

// Each thread with its id and its stack, the faulting one first under a heading of its own.
void AppendThreads(const ReportSnapshot& snapshot, ReportText& text) noexcept
{
    const ThreadList& threads = snapshot.Threads;
    for (int i = 0; i < threads.Count; ++i)
    {
        const ThreadRecord& thread = threads.Entries[i];
        // The heading goes by position alone, so whoever fills the list must put the faulting
        // thread at entry 0.
        if (i == 0)
            text.Append("Faulting thread %lu:\n", thread.ThreadId);
        else
            text.Append("Thread %lu:%s\n", thread.ThreadId, thread.Walked ? "" : " (could not be read)");
        AppendFrames(thread.Frames, snapshot.Modules, text);
        if (i == 0)
        {
            // Listed counts the faulting thread too, hence the 1 taken off; the test against 0
            // keeps an empty list from giving -1.
            if (threads.ListFailed)
                text.Append("Other threads: not listed (the system's list of threads could not be read)\n");
            else
                text.Append("Other threads: %d\n", threads.Listed > 0 ? threads.Listed - 1 : 0);
        }
    }
    // With 70 threads listed and 64 kept, the line above said 69 others and this one says 6 more.
    if (threads.Listed > threads.Count)
        text.Append("(%d more threads not listed)\n", threads.Listed - threads.Count);
}

// Times and memory each have a flag of their own, so one that could not be read does not hide the
// other.
void AppendProcess(const ProcessFacts& process, ReportText& text) noexcept
{
    if (process.TimesKnown)
    {
        const SYSTEMTIME& started = process.Started;
        // The remainder is padded to three digits: 61005 ms gives "61.005 s". %I64u is the msvcrt
        // form for a 64-bit value.
        text.Append("Started: %04u-%02u-%02u %02u:%02u:%02u.%03u UTC, uptime %I64u.%03u s\n", started.wYear,
                    started.wMonth, started.wDay, started.wHour, started.wMinute, started.wSecond,
                    started.wMilliseconds, process.UptimeMs / 1000,
                    static_cast<unsigned>(process.UptimeMs % 1000));
    }
    else
    {
        text.Append("Started: unknown\n");
    }
    text.Append("Command line: ");
    // A command line can run to 32767 units, so it goes out in pieces rather than through one Utf8
    // call, which gives an empty text when the buffer is too small.
    text.AppendUtf8(process.CommandLine);
    text.Append("\n");
    if (process.MemoryKnown)
        text.Append("Memory: working set %lu KiB (peak %lu KiB), private bytes %lu KiB\n",
                    static_cast<unsigned long>(process.WorkingSet / 1024),
                    static_cast<unsigned long>(process.PeakWorkingSet / 1024),
                    static_cast<unsigned long>(process.PrivateBytes / 1024));
    else
        text.Append("Memory: unknown\n");
}

// The escaped C++ exception: its type in readable and in mangled form, whose run time it is, its message.
void AppendThrown(const ReportSnapshot& snapshot, ReportText& text) noexcept
{
    const ThrownException& thrown = snapshot.Thrown;
    // Without a known C++ exception the whole section is absent, not marked as unknown.
    if (thrown.Source == ThrownSource::None)
        return;
    char readable[sizeof thrown.TypeName * 2];
    DemangleTypeName(thrown.TypeName, readable, sizeof readable);
    text.Append("C++ exception: %s (%s), thrown in the run time of ", readable, thrown.TypeName);
    // The type_info's address stands for the run time here. It can lie in another module than the
    // exception's address, which FormatReport names separately.
    AppendModuleName(text, snapshot.Modules, thrown.TypeInfo);
    text.Append("\n");
    // The reason for a missing message depends on the source, as the two ways of finding the
    // exception can fail to get one for different reasons.
    if (thrown.HasMessage)
        text.Append("Message: %s\n", thrown.Message);
    else
        text.Append("Message: (none taken: %s)\n", thrown.Source == ThrownSource::TerminateHandler
                                                       ? "not a std::exception"
                                                       : "not a type whose message layout is known");
    text.Append("Taken: %s\n", thrown.Source == ThrownSource::TerminateHandler
                                   ? "in the host's terminate handler, before abort()"
                                   : "from the run time's header of the exception, found on the faulting "
                                     "thread's stack after abort()");
}

// What each verdict and each state of the first check is called, in the order of their enums.
constexpr const char* TrustVerdictTexts[] = {
    "being checked at the fault",
    "not checked (the check is off)",
    "not listed in the manifests",
    "checked before",
    "matched",
    "failed (MD5 mismatch)",
    "failed (not a readable PE image)",
    "not checked (out of memory)",
};
// Stops the build when a verdict is added before NotChecked without a text. It does not see a
// changed order, and a value added after NotChecked has to be named here in its place.
static_assert(sizeof TrustVerdictTexts / sizeof *TrustVerdictTexts ==
              static_cast<size_t>(TrustVerdict::NotChecked) + 1);
constexpr const char* TrustSetupTexts[] = {
    "not run",
    "loading the manifests at the fault",
    "ran",
    "ran, no hall manifest found",
    "ran, a game manifest did not load",
    "ran out of memory loading the manifests",
};
static_assert(sizeof TrustSetupTexts / sizeof *TrustSetupTexts ==
              static_cast<size_t>(TrustSetup::OutOfMemory) + 1);

// The text of a value read from the record, which a broken process may have left as anything.
template <size_t Count> const char* TextOf(const char* const (&texts)[Count], int value) noexcept
{
    // With the eight verdict texts, 7 gives the last one, while -1 and 8 give "unknown" instead of
    // reading outside the table.
    return value >= 0 && static_cast<size_t>(value) < Count ? texts[value] : "unknown";
}

// A negative answer stands for no prompt and adds nothing. The text continues the caller's line,
// so the caller ends that line itself.
void AppendPromptAnswer(int answer, ReportText& text) noexcept
{
    if (answer >= 0)
        text.Append("; the damaged-files prompt returned %d (%s)", answer, answer == 0 ? "OK" : "go on");
}

// The trust check's state as its record holds it at the fault.
void AppendTrust(const TrustState* trust, ReportText& text) noexcept
{
    // The heading is written even without a record, so a reader always finds the section.
    text.Append("Trust check:\n");
    if (trust == nullptr)
    {
        text.Append("  State: not recorded\n");
        return;
    }
    text.Append("  State: %s", TextOf(TrustSetupTexts, trust->Setup.load(std::memory_order_acquire)));
    AppendPromptAnswer(trust->HallPromptAnswer, text);
    text.Append("\n");
    // The root and the switch are read only once this flag is set. The acquire load makes visible
    // what was stored before a release store of the flag; without the test, a fault during
    // start-up could print fields not yet filled.
    if (trust->PolicyRead.load(std::memory_order_acquire))
    {
        text.Append("  Hall: %s\n", text.Utf8(trust->HallRoot));
        // There is no default: a value outside the enum, as a broken process may leave, just gives
        // no Switch line.
        switch (trust->OffSwitch)
        {
        case TrustOffSwitch::None:
            text.Append("  Switch: on (Disable=%d, DisableSignCheck=%d)\n", trust->Disable,
                        trust->DisableSignCheck);
            break;
        case TrustOffSwitch::AuxDisable:
            text.Append("  Switch: off by \\config\\Dynamic\\AuxClientData.ini [FileSignCheck] Disable=1\n");
            break;
        case TrustOffSwitch::DebugSignCheckOff:
            text.Append(
                "  Switch: off by \\config\\Original\\RevuvIrezDebug.ini [REVUVIREZ] DisableSignCheck=1\n");
            break;
        }
        // Written as a call of its own, after the Hall line has used up its Utf8 result.
        text.Append("  Manifest: %s\\RevuvIrezSeal.dat", text.Utf8(trust->HallRoot));
        text.Append(" (%d records with the games')\n", trust->Records.load(std::memory_order_acquire));
    }
    const int games = trust->GameCount.load(std::memory_order_acquire);
    // The count comes from the record and may exceed the array, so the loop is bound by both.
    for (int i = 0; i < games && i < MaxTrustedGames; ++i)
        text.Append("  Game: %s, %s\n", text.Utf8(trust->Games[i].Name),
                    trust->Games[i].Loaded ? "loaded or not installed" : "did not load");
    const int libraries = trust->LibraryCount.load(std::memory_order_acquire);
    for (int i = 0; i < libraries && i < MaxTrustedLibraries; ++i)
    {
        const TrustedLibrary& library = trust->Libraries[i];
        text.Append("  Library: ");
        // The path is appended before CallerTag is converted, as both go through the same buffer.
        text.AppendUtf8(library.Path);
        text.Append(" {%s}: %s", text.Utf8(library.CallerTag),
                    TextOf(TrustVerdictTexts, library.Verdict.load(std::memory_order_acquire)));
        AppendPromptAnswer(library.PromptAnswer.load(std::memory_order_acquire), text);
        text.Append("\n");
    }
    // The count can go past the entries kept; the excess is reported here and not read.
    if (libraries > MaxTrustedLibraries)
        text.Append("  (%d more libraries checked)\n", libraries - MaxTrustedLibraries);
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
    // The fixed widths keep leading zeros: 8 + 4 + 4 digits here and 16 from the bytes below make
    // 32, and whatever follows is the age. An age of 26 ends the id with "1A".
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
        // A path too long for the conversion buffer comes out empty; the fields before it still
        // stand.
        text.Append(" %s\n", text.Utf8(module.Path));
    }
}

} // namespace

// Adds formatted text at the end and cuts it at the capacity without telling the caller. Text from
// outside must go in as an argument to "%s", never as format, or a percent sign in a path would be
// taken for a conversion.
void ReportText::Append(const char* format, ...) noexcept
{
    // Also keeps the unsigned size passed below from wrapping round or being 0.
    if (Used + 1 >= Capacity)
        return;
    va_list arguments;
    va_start(arguments, format);
    // msvcrt's _vsnprintf: -1, with the space filled, when the text does not fit.
    const int written = _vsnprintf(Storage + Used, Capacity - Used - 1, format, arguments);
    va_end(arguments);
    // With Capacity 100 and Used 90, 9 characters may be written. A text of 12 gives -1 and sets
    // Used to 99, and later calls return at once; a text of exactly 9 also ends at 99. The last
    // byte of Storage is not written here, so its terminator has to be there beforehand.
    Used = written < 0 ? Capacity - 1 : Used + static_cast<size_t>(written);
}

// The result lasts until the next call of Utf8 or AppendUtf8. Two calls among the arguments of one
// Append would both print the text converted last.
const char* ReportText::Utf8(const wchar_t* text) noexcept
{
    ConvertToUtf8(text, Utf8Text, static_cast<int>(sizeof Utf8Text));
    return Utf8Text;
}

// Takes a text of any length, unlike Utf8, by converting and appending it piece by piece; an empty
// text adds nothing. It overwrites an earlier Utf8 result.
void ReportText::AppendUtf8(const wchar_t* text) noexcept
{
    // Pieces that fit the buffer at 3 bytes a unit, never split between the two halves of a pair.
    constexpr size_t Piece = sizeof Utf8Text / 3 - 1;
    wchar_t piece[Piece + 1];
    for (size_t at = 0; text[at] != L'\0';)
    {
        size_t length = 0;
        while (length < Piece && text[at + length] != L'\0')
            ++length;
        // Only a full piece with more text behind it can cut a pair. With Piece at 99 and a high
        // surrogate as the 99th unit, 98 units go out now and the pair opens the next piece.
        if (length == Piece && text[at + length] != L'\0' && IS_HIGH_SURROGATE(text[at + length - 1]))
            --length;
        wmemcpy(piece, text + at, length);
        piece[length] = L'\0';
        Append("%s", Utf8(piece));
        // Moves on by the shortened length, so that a unit held back is not lost.
        at += length;
    }
}

// Looks the code up from the first entry on and gives null when none matches. The names are string
// literals, so the caller may keep the pointer and must not free it.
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

// Makes one line such as "6.1.7601 Service Pack 1, x64", cut to fit out. size must be at least 1,
// as the last byte is set in any case.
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

// Appends to whatever text already holds. When the room runs out the later sections go first, so
// the exception and the trust check stand ahead of the long lists of threads and modules. A change
// to the order or form of the lines is a change of layout, which ReportFormat has to show.
void FormatReport(const ReportSnapshot& snapshot, ReportText& text) noexcept
{
    const SYSTEMTIME& time = snapshot.Time;
    text.Append("RevuvIrezHall crash report\n");
    text.Append("Report format: %d\n", ReportFormat);
    text.Append("Time: %04u-%02u-%02u %02u:%02u:%02u.%03u UTC\n", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    text.Append("Host version: %s\n", snapshot.Host.HostVersion);
    text.Append("Windows: %s\n", snapshot.Host.Windows);
    text.Append("Process: %lu, thread %lu\n", snapshot.ProcessId, snapshot.ThreadId);
    AppendProcess(snapshot.Process, text);
    AppendException(snapshot.Exception, text);
    text.Append("Module: ");
    // Places the exception's address in a module, or repeats it bare when no module holds it, as
    // after a jump to a bad address.
    AppendLocation(text, snapshot.Modules, snapshot.Exception.Address);
    text.Append("\n");
    AppendThrown(snapshot, text);
    AppendTrust(snapshot.Trust, text);
    AppendThreads(snapshot, text);
    AppendModules(snapshot.Modules, text);
}

} // namespace RevuvIrez
