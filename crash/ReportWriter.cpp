#include "ReportWriter.h"

#include "DumpCodeView.h"
#include "ModuleList.h"
#include "ProcessFacts.h"
#include "ReportText.h"
#include "ThrownException.h"
#include "util/DbghelpFunctions.h"
#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"
#include "util/WindowsVersion.h"

#include <windows.h> // CreateFileW, WriteFile, GetSystemTime, OutputDebugStringW

#include <cstdio>
#include <cstring>

namespace RevuvIrez
{

namespace
{

constexpr char Unknown[] = "unknown";

void CopyFacts(const EXCEPTION_RECORD& record, bool signal, ExceptionFacts& facts) noexcept
{
    facts.Code = record.ExceptionCode;
    facts.Address = reinterpret_cast<ULONG_PTR>(record.ExceptionAddress);
    facts.Signal = signal;
    facts.ParameterCount = record.NumberParameters;
    facts.Parameters[0] = record.NumberParameters >= 1 ? record.ExceptionInformation[0] : 0;
    facts.Parameters[1] = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : 0;
}

// Says on the debugger output that the summary cannot be made at path, and why.
void SayNotWritten(const wchar_t* path, DWORD error) noexcept
{
    wchar_t line[MAX_PATH + 96] = {};
    IgnoreResult(_snwprintf_s(line, sizeof line / sizeof line[0], _TRUNCATE,
                              L"RevuvIrezHall: no crash report: cannot write %ls (error %lu)", path, error));
    OutputDebugStringW(line);
}

// The escaped C++ exception of an abort into the snapshot: the host's own as its terminate handler took
// it, a component's from its header on the stack. The context of the throw's call, or null where it was
// not found.
const CONTEXT* FindThrow(ReportWriter& writer, const RecordedFault& fault) noexcept
{
    ReportSnapshot& snapshot = writer.Snapshot;
    snapshot.Thrown = fault.Signal ? writer.HostThrown : ThrownException{};
    if (!fault.Signal || !FindThrownException(fault.Thread.Context->Esp, fault.Thread, snapshot.Modules,
                                              writer.Threads.Walk, writer.Throw))
        return nullptr;
    if (snapshot.Thrown.Source == ThrownSource::None)
        snapshot.Thrown = writer.Throw.Exception;
    return writer.Throw.CallFound ? &writer.Throw.CallContext : nullptr;
}

// Gathers what the summary says of the fault into the writer's snapshot and writes the summary to path;
// false, said on the debugger output, when the file cannot be made.
[[nodiscard]] bool WriteSummaryFile(ReportWriter& writer, const RecordedFault& fault,
                                    const wchar_t* path) noexcept
{
    const UniqueHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        SayNotWritten(path, GetLastError());
        return false;
    }
    ReportSnapshot& snapshot = writer.Snapshot;
    snapshot.ProcessId = GetCurrentProcessId();
    snapshot.ThreadId = fault.Thread.ThreadId;
    CopyFacts(*fault.Pointers->ExceptionRecord, fault.Signal, snapshot.Exception);
    GatherProcessFacts(snapshot.Time, snapshot.Process);
    GatherModules(snapshot.Modules);
    const CONTEXT* fromThrow = FindThrow(writer, fault);
    GatherThreads(fault.Thread, fromThrow, snapshot.Modules, writer.Threads, snapshot.Threads);
    ReportText text(writer.Text, sizeof writer.Text);
    FormatReport(snapshot, text);
    DWORD written = 0;
    IgnoreResult(WriteFile(file.get(), text.Data(), static_cast<DWORD>(text.Length()), &written, nullptr));
    return true;
}

void WriteDumpFile(const RecordedFault& fault, const wchar_t* path) noexcept
{
    const DbghelpFunctions* dbghelp = DbghelpLibrary();
    if (dbghelp == nullptr)
        return;
    // Read as well: the modules' CodeView records are added to what dbghelp wrote.
    const UniqueHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, /* dwShareMode */ 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = fault.Thread.ThreadId;
    exception.ExceptionPointers = fault.Pointers;
    exception.ClientPointers = FALSE;
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithDataSegs |
                                                 MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);
    IgnoreResult(dbghelp->WriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.get(), type, &exception,
                                    /* UserStreamParam */ nullptr, /* CallbackParam */ nullptr));
    // Wine's dbghelp writes no module's CodeView record, without which a debugger cannot tell the build.
    IgnoreResult(AddDumpCodeViewRecords(file.get()));
}

} // namespace

void DescribeHost(HostDescription& host) noexcept
{
    if (!ModuleFileVersion(GetModuleHandleW(nullptr), host.HostVersion, sizeof host.HostVersion))
        memcpy(host.HostVersion, Unknown, sizeof Unknown);
    WindowsVersion version;
    if (QueryWindowsVersion(version))
        DescribeWindows(version, host.Windows, sizeof host.Windows);
    else
        memcpy(host.Windows, Unknown, sizeof Unknown);
}

void WriteReport(ReportWriter& writer, const RecordedFault& fault) noexcept
{
    if (const wchar_t* problem = writer.Folder.Problem())
    {
        OutputDebugStringW(problem);
        return;
    }
    SYSTEMTIME& time = writer.Snapshot.Time;
    GetSystemTime(&time);
    writer.Folder.Create();
    writer.Folder.Prune(KeptReports);
    wchar_t path[MAX_PATH] = {};
    // The summary first, and closed before the dump: it needs no tool to read, and a dump that faults
    // part-way leaves it whole. A folder the summary cannot go into takes no dump either: the writer says
    // why and gives up at once, so that the faulting thread goes on.
    if (!writer.Folder.ReportPath(time, GetCurrentProcessId(), L".txt", path) ||
        !WriteSummaryFile(writer, fault, path))
        return;
    if (writer.Folder.ReportPath(time, GetCurrentProcessId(), L".dmp", path))
        WriteDumpFile(fault, path);
}

} // namespace RevuvIrez
