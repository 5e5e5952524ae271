// The host's crash report, from the installed hall made to fault by a stand-in: the start-up component
// in its Run, after the host's start-up, or the log library in CreateLogObjects, during it.
#include "TestHarness.h"
#include "util/DbghelpFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

constexpr DWORD AbortExitCode = 3;            // msvcrt's abort()
constexpr DWORD AbortReportCode = 0x40000015; // STATUS_FATAL_APP_EXIT, the report's code for SIGABRT

// Turns off winedbg's crash box in the tests' prefix, so that an unhandled exception ends the process
// rather than wait for a click. Nothing else in the prefix changes; no other test shows that box.
void HideCrashDialog()
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD zero = 0;
    EXPECT_EQ(RegSetValueExW(key, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                             sizeof zero),
              ERROR_SUCCESS);
    (void)RegCloseKey(key);
}

// What a report pair holds, read back.
struct Report
{
    std::string Summary;
    DWORD DumpExceptionCode = 0;
    bool DumpHasException = false;
    std::vector<std::wstring> DumpModules; // file names, folders cut off
};

// Reads a minidump with the platform's reader: its exception stream and its module list.
void ReadDump(const std::wstring& path, Report& report)
{
    const RevuvIrez::DbghelpFunctions* dbghelp = RevuvIrez::DbghelpLibrary();
    ASSERT_NE(dbghelp, nullptr);
    HANDLE opened =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "cannot open the dump";
    RevuvIrez::UniqueHandle file(opened);
    RevuvIrez::UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    ASSERT_TRUE(mapping);
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    MINIDUMP_DIRECTORY* directory = nullptr;
    void* stream = nullptr;
    ULONG size = 0;
    if (dbghelp->ReadDumpStream(view, ExceptionStream, &directory, &stream, &size) && stream != nullptr)
    {
        report.DumpHasException = true;
        report.DumpExceptionCode =
            static_cast<const MINIDUMP_EXCEPTION_STREAM*>(stream)->ExceptionRecord.ExceptionCode;
    }
    if (dbghelp->ReadDumpStream(view, ModuleListStream, &directory, &stream, &size) && stream != nullptr)
    {
        const auto* list = static_cast<const MINIDUMP_MODULE_LIST*>(stream);
        for (ULONG i = 0; i < list->NumberOfModules; ++i)
        {
            const auto* name = reinterpret_cast<const MINIDUMP_STRING*>(static_cast<const BYTE*>(view) +
                                                                        list->Modules[i].ModuleNameRva);
            std::wstring full(name->Buffer, name->Length / sizeof(wchar_t));
            const size_t slash = full.find_last_of(L'\\');
            report.DumpModules.push_back(slash == std::wstring::npos ? full : full.substr(slash + 1));
        }
    }
    (void)UnmapViewOfFile(view);
}

class CrashReport : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { HideCrashDialog(); }

    void SetUp() override { Hall.Options.Environment[L"LOCALAPPDATA"] = LocalAppData.Path(); }

    // The report folder the host writes into, below ReportBase.
    std::wstring Crashes() const { return ReportBase + L"\\Brannick\\RevuvIrez\\Crashes"; }

    // The reports' base names (without .dmp or .txt), oldest first, and fails on a file of neither kind
    // or a pair with one half missing.
    std::vector<std::wstring> Reports() const
    {
        std::vector<std::wstring> dumps;
        std::vector<std::wstring> summaries;
        (void)ForEachEntry(Crashes() + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
            const std::wstring name = entry.cFileName;
            const std::wstring kind = name.size() > 4 ? name.substr(name.size() - 4) : L"";
            (kind == L".dmp" ? dumps : summaries).push_back(name.substr(0, name.size() - 4));
            EXPECT_TRUE(kind == L".dmp" || kind == L".txt") << "unexpected file in the report folder";
        });
        std::sort(dumps.begin(), dumps.end());
        std::sort(summaries.begin(), summaries.end());
        EXPECT_EQ(dumps, summaries) << "a report without its other half";
        return summaries;
    }

    // Runs the hall with the fault, set through the variable; its exit code, or none when it was still
    // running after limitMs. Such a run is then ended. The process's id goes into FaultedProcess.
    std::optional<DWORD> RunFault(const wchar_t* variable, const std::wstring& fault, DWORD limitMs = 60000)
    {
        Hall.Reseal();
        return RunSealedFault(variable, fault, limitMs);
    }

    // The same on the hall as it is sealed now, with a damaged-files prompt answered with Cancel.
    std::optional<DWORD> RunSealedFault(const wchar_t* variable, const std::wstring& fault,
                                        DWORD limitMs = 60000)
    {
        BoxAnswerer answerer(DamagedFilesCaption, IDCANCEL);
        Hall.Options.Environment[L"REVUVIREZ_KICKOFF_FAULT"] = L"";
        Hall.Options.Environment[L"REVUVIREZ_SCRIBO_FAULT"] = L"";
        Hall.Options.Environment[variable] = fault;
        Process host(Hall.Host(), Hall.Options);
        FaultedProcess = host.Id();
        if (!host.Started())
        {
            ADD_FAILURE() << "the hall did not start";
            return std::nullopt;
        }
        if (host.Wait(limitMs))
            return host.ExitCode();
        host.Kill();
        return std::nullopt;
    }

    // The host's debugger lines of the last RunFault.
    std::vector<std::string> HostLines()
    {
        Hall.Capture.Sync();
        return Hall.Capture.Lines(FaultedProcess);
    }

    Report ReadReport(const std::wstring& baseName) const
    {
        Report report;
        report.Summary = ReadText(Crashes() + L"\\" + baseName + L".txt");
        ReadDump(Crashes() + L"\\" + baseName + L".dmp", report);
        return report;
    }

    TempDir LocalAppData;
    std::wstring ReportBase = LocalAppData.Path(); // the local application data the host writes below
    InstalledHall Hall;
    DWORD FaultedProcess = 0;
};

// A stand-in that faults on request, and where.
struct FaultingComponent
{
    const wchar_t* Variable;
    const char* Module;
    const wchar_t* ModuleFile;
};

const FaultingComponent FaultingComponents[] = {
    {L"REVUVIREZ_KICKOFF_FAULT", "Kickoff.dll", L"Kickoff.dll"},
    {L"REVUVIREZ_SCRIBO_FAULT", "Scribo.dll", L"Scribo.dll"},
};

struct FaultCase
{
    const wchar_t* Fault;
    DWORD ExitCode;
    DWORD DumpCode;
    const char* ExceptionLine; // what the summary's exception line holds
    bool InComponent;          // the exception's address is in the component (not in the run time's abort)
    const char* AccessLine;    // for an access violation, or null
    bool WalkedInComponent;    // the component's frame is walked, not only found by the scan
    bool DumpWhole = true;     // false where dbghelp itself faults on the broken module part-way
    // A deep recursion: its stack is cut to its first frames and its outermost ones, which reach the
    // component's exported call, the host and the thread's start.
    bool Recursion = false;
    // The escaped exception's type line, after "C++ exception: " and before the module, and its message; the
    // faulting thread's frames are all walked, none scanned.
    const char* Thrown = nullptr;
    const char* Message = nullptr;
    bool WaitingThreadInComponent = false; // another thread waits in the component for the faulting one
};

constexpr char AccessViolation[] = "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION";
const FaultCase FaultCases[] = {
    {L"read", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION, AccessViolation, true,
     "Access: read of address 0x00000000", true},
    {L"write", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION, AccessViolation, true,
     "Access: write of address 0x00000000", true},
    {L"thread", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION, AccessViolation, true,
     "Access: write of address 0x00000000", true, true, false, nullptr, nullptr, true},
    // Two threads fault at once: the second waits for the first one's report and writes none.
    {L"twice", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION, AccessViolation, true,
     "Access: write of address 0x00000000", true},
    // The executable's version resource points outside its image: the writer reads it for the summary,
    // and dbghelp for the dump, where the writer faults. The summary, written first, is whole, and the
    // process ends with the first fault's code.
    {L"version", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION, AccessViolation, true,
     "Access: read of address 0x00000000", true, false},
    {L"stack", EXCEPTION_STACK_OVERFLOW, EXCEPTION_STACK_OVERFLOW,
     "Exception: 0xc00000fd EXCEPTION_STACK_OVERFLOW", true, nullptr, true, true, true},
    // The run time's terminate code, between the throw and abort(), keeps no frame pointer: the walk ends
    // there and goes on from the call of the throw, which the exception's header on the stack leads to.
    {L"throw", AbortExitCode, AbortReportCode, "Exception: SIGABRT", false, nullptr, true, false, false,
     "std::runtime_error (St13runtime_error), thrown in the run time of ", "Message: stand-in fault\n"},
    {L"abort", AbortExitCode, AbortReportCode, "Exception: SIGABRT", false, nullptr, true},
};

// The lines of the summary under the heading that begins with heading, up to the next line that is not
// indented.
std::vector<std::string> SectionLines(const std::string& summary, const std::string& heading)
{
    std::vector<std::string> lines;
    const size_t at = summary.find("\n" + heading);
    if (at == std::string::npos)
        return lines;
    std::istringstream text(summary.substr(summary.find('\n', at + 1) + 1));
    std::string line;
    while (std::getline(text, line) && line.rfind("  ", 0) == 0)
        lines.push_back(line);
    return lines;
}

// The frame lines of the faulting thread's stack, "  #N ..." each.
std::vector<std::string> StackLines(const std::string& summary)
{
    std::vector<std::string> frames;
    for (const std::string& line : SectionLines(summary, "Faulting thread "))
    {
        if (line.rfind("  #", 0) == 0)
            frames.push_back(line);
    }
    return frames;
}

// Whether the line is a frame in the module, and one the walk found (not the scan after it) if walked.
bool FrameIn(const std::string& line, const std::string& module, bool walked)
{
    return line.find(" " + module + "+0x") != std::string::npos &&
           (!walked || line.find("(scanned)") == std::string::npos);
}

// Checks the stack of a summary: an exception raised in the component has its first two frames there,
// the faulting function and its caller, both walked; an abort has a frame of the component below the
// run time's frames.
void ExpectComponentStack(const std::string& summary, const FaultingComponent& component,
                          const FaultCase& fault)
{
    const std::vector<std::string> frames = StackLines(summary);
    ASSERT_GE(frames.size(), 2u) << summary;
    if (fault.InComponent)
    {
        EXPECT_EQ(frames[0].rfind("  #0 ", 0), 0u) << summary;
        EXPECT_TRUE(FrameIn(frames[0], component.Module, true)) << summary;
        EXPECT_TRUE(FrameIn(frames[1], component.Module, true)) << summary;
        return;
    }
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const std::string& line) {
        return FrameIn(line, component.Module, fault.WalkedInComponent);
    })) << summary;
}

// The second line names the format, and the process's lines follow the one of its id.
void ExpectProcessLines(const std::string& summary)
{
    EXPECT_EQ(summary.find("RevuvIrezHall crash report\nReport format: 2\nTime: "), 0u) << summary;
    const size_t process = summary.find("\nProcess: ");
    ASSERT_NE(process, std::string::npos) << summary;
    std::istringstream text(summary.substr(process + 1));
    std::string line;
    std::vector<std::string> lines;
    while (lines.size() < 4 && std::getline(text, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("Started: ", 0), 0u) << summary;
    EXPECT_NE(lines[1].find(" UTC, uptime "), std::string::npos) << summary;
    EXPECT_EQ(lines[2].rfind("Command line: \"", 0), 0u) << summary;
    EXPECT_NE(lines[2].find("\\RevuvIrezHall.exe\""), std::string::npos) << summary;
    EXPECT_EQ(lines[3].rfind("Memory: working set ", 0), 0u) << summary;
    EXPECT_EQ(lines[3].find(" 0 KiB"), std::string::npos) << "no figure can be 0\n" << summary;
}

// The faulting thread first, under its heading with the id of the process line, then the others it counts,
// each with its id and a stack; with waitingInComponent, one of them has a frame of the component.
void ExpectThreads(const std::string& summary, const FaultingComponent& component, bool waitingInComponent)
{
    const size_t process = summary.find("Process: ");
    ASSERT_NE(process, std::string::npos);
    const std::string faultingId =
        summary.substr(summary.find(", thread ", process) + 9,
                       summary.find('\n', process) - summary.find(", thread ", process) - 9);
    const size_t faulting = summary.find("\nFaulting thread " + faultingId + ":\n");
    ASSERT_NE(faulting, std::string::npos) << summary;
    const size_t firstOther = summary.find("\nThread ");
    EXPECT_TRUE(firstOther == std::string::npos || firstOther > faulting) << summary;
    const size_t counted = summary.find("\nOther threads: ", faulting);
    ASSERT_NE(counted, std::string::npos) << summary;
    const int others = std::stoi(summary.substr(counted + 16));
    int sections = 0;
    bool inComponent = false;
    for (size_t at = summary.find("\nThread ", counted); at != std::string::npos;
         at = summary.find("\nThread ", at + 1))
    {
        ++sections;
        const std::string id = summary.substr(at + 8, summary.find(':', at) - at - 8);
        EXPECT_NE(id, faultingId) << summary;
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << summary;
        const std::vector<std::string> lines = SectionLines(summary, "Thread " + id + ":");
        ASSERT_FALSE(lines.empty()) << id << "\n" << summary;
        EXPECT_EQ(lines[0].rfind("  #0 ", 0), 0u) << id << "\n" << summary;
        inComponent = inComponent || std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                          return line.find(" " + std::string(component.Module) + "+0x") != std::string::npos;
                      });
    }
    EXPECT_EQ(sections, others) << summary;
    if (waitingInComponent)
    {
        EXPECT_GE(others, 1) << summary;
        EXPECT_TRUE(inComponent) << "the thread that waits for the faulting one\n" << summary;
    }
}

// A recursion's stack: the component's frames, the line that counts those left out, then the outermost
// frames: the component's again (its exported call), the host's, and the thread's start in the system's.
void ExpectCollapsedRecursion(const std::string& summary, const FaultingComponent& component)
{
    const std::vector<std::string> lines = SectionLines(summary, "Faulting thread ");
    const auto collapse = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("  ... ", 0) == 0 && line.find(" frames repeated ...") != std::string::npos;
    });
    ASSERT_NE(collapse, lines.end()) << summary;
    EXPECT_TRUE(std::all_of(lines.begin(), collapse, [&](const std::string& line) {
        return FrameIn(line, component.Module, true);
    })) << summary;
    const std::vector<std::string> outer(collapse + 1, lines.end());
    const auto host = std::find_if(outer.begin(), outer.end(), [](const std::string& line) {
        return FrameIn(line, "RevuvIrezHall.exe", true);
    });
    ASSERT_NE(host, outer.end()) << summary;
    EXPECT_TRUE(host != outer.begin() && FrameIn(*(host - 1), component.Module, true)) << summary;
    EXPECT_TRUE(FrameIn(outer.back(), "ntdll.dll", true) || FrameIn(outer.back(), "kernel32.dll", true))
        << summary;
}

// The verdict of the trust check's line for the library (below the hall), or "(none)" without one.
std::string LibraryVerdict(const std::string& summary, const std::wstring& hallDir,
                           const std::string& library)
{
    const std::string head = "  Library: " + TestHarness::Narrow(hallDir) + "\\" + library + " {";
    for (const std::string& line : SectionLines(summary, "Trust check:"))
    {
        if (line.rfind(head, 0) == 0 && line.find("}: ") != std::string::npos)
            return line.substr(line.find("}: ") + 3);
    }
    return "(none)";
}

// The trust check ran in the installed hall: its root, its manifest and the log library, which it
// verified, are named.
void ExpectTrustCheck(const std::string& summary, const std::wstring& hallDir)
{
    const std::string hall = TestHarness::Narrow(hallDir);
    const std::vector<std::string> lines = SectionLines(summary, "Trust check:");
    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("  State: ran")) << summary;
    EXPECT_TRUE(has("  Hall: " + hall)) << summary;
    EXPECT_TRUE(has("  Switch: on (Disable=0, DisableSignCheck=0)")) << summary;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("  Manifest: " + hall + "\\RevuvIrezSeal.dat (", 0) == 0;
    })) << summary;
    EXPECT_EQ(LibraryVerdict(summary, hallDir, "Common\\Scribo.dll"), "matched") << summary;
}

// The summary's module lines, "  0xBASE 0xSIZE STAMP VERSION ID PATH": each one's debug id by its file
// name, folders cut off.
std::map<std::string, std::string> SummaryDebugIds(const std::string& summary)
{
    std::map<std::string, std::string> ids;
    std::istringstream text(summary.substr(summary.find("Modules:\n") + 9));
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream fields(line);
        std::string base, size, stamp, version, id, path;
        if (fields >> base >> size >> stamp >> version >> id >> std::ws && std::getline(fields, path))
            ids[path.substr(path.find_last_of('\\') + 1)] = id;
    }
    return ids;
}

// The hall's binaries are linked with a debug id, which the summary reads from each image in memory: 32
// hex digits of GUID and an age of 1. Wine's own libraries have no debug directory, so they show "-".
// (Wine's MiniDumpWriteDump leaves every module's CvRecord empty, so the dump has none to compare with.)
void ExpectDebugIds(const std::string& summary, const FaultingComponent& component)
{
    const std::map<std::string, std::string> ids = SummaryDebugIds(summary);
    for (const char* module : {"RevuvIrezHall.exe", component.Module})
    {
        const auto found = ids.find(module);
        ASSERT_NE(found, ids.end()) << module << "\n" << summary;
        EXPECT_EQ(found->second.find_first_not_of("0123456789ABCDEF"), std::string::npos) << summary;
        EXPECT_EQ(found->second.size(), 33u) << module << "\n" << summary;
        EXPECT_EQ(found->second.back(), '1') << module << "\n" << summary;
    }
    const auto system = ids.find("kernel32.dll");
    ASSERT_NE(system, ids.end()) << summary;
    EXPECT_EQ(system->second, "-") << summary;
}

TEST_F(CrashReport, EachFaultOfEachComponentWritesOneReportNamingTheExceptionAndTheModule)
{
    for (const FaultingComponent& component : FaultingComponents)
    {
        for (const FaultCase& fault : FaultCases)
        {
            SCOPED_TRACE(std::string(component.Module) + " " +
                         std::string(fault.Fault, fault.Fault + wcslen(fault.Fault)));
            RemoveTree(Crashes());
            const std::optional<DWORD> exitCode = RunFault(component.Variable, fault.Fault);
            EXPECT_EQ(exitCode, fault.ExitCode);
            const std::vector<std::wstring> reports = Reports();
            ASSERT_EQ(reports.size(), 1u);
            const Report report = ReadReport(reports[0]);
            EXPECT_NE(report.Summary.find(fault.ExceptionLine), std::string::npos) << report.Summary;
            if (fault.InComponent)
            {
                EXPECT_NE(report.Summary.find(std::string("Module: ") + component.Module + "+0x"),
                          std::string::npos)
                    << report.Summary;
            }
            if (fault.AccessLine != nullptr)
            {
                EXPECT_NE(report.Summary.find(fault.AccessLine), std::string::npos) << report.Summary;
            }
            ExpectComponentStack(report.Summary, component, fault);
            ExpectDebugIds(report.Summary, component);
            ExpectProcessLines(report.Summary);
            ExpectThreads(report.Summary, component, fault.WaitingThreadInComponent);
            ExpectTrustCheck(report.Summary, Hall.Dir());
            if (fault.Recursion)
                ExpectCollapsedRecursion(report.Summary, component);
            if (fault.Thrown != nullptr)
            {
                EXPECT_NE(report.Summary.find(std::string("\nC++ exception: ") + fault.Thrown +
                                              component.Module + "\n" + fault.Message),
                          std::string::npos)
                    << report.Summary;
                const std::vector<std::string> lines = SectionLines(report.Summary, "Faulting thread ");
                EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("(scanned)") != std::string::npos;
                })) << report.Summary;
            }
            else
            {
                EXPECT_EQ(report.Summary.find("\nC++ exception: "), std::string::npos) << report.Summary;
            }
            // The summary is whole: its module list, the last part, names the host.
            const size_t modules = report.Summary.find("Modules:\n");
            EXPECT_NE(report.Summary.find("\\RevuvIrezHall.exe\n", modules), std::string::npos)
                << report.Summary;
            EXPECT_NE(report.Summary.find("Host version: "), std::string::npos);
            EXPECT_NE(report.Summary.find("Windows: 6.1"), std::string::npos);
            if (!fault.DumpWhole)
                continue;
            EXPECT_TRUE(report.DumpHasException);
            EXPECT_EQ(report.DumpExceptionCode, fault.DumpCode);
            EXPECT_NE(std::find(report.DumpModules.begin(), report.DumpModules.end(), component.ModuleFile),
                      report.DumpModules.end());
            EXPECT_NE(std::find(report.DumpModules.begin(), report.DumpModules.end(), L"RevuvIrezHall.exe"),
                      report.DumpModules.end());
        }
    }
}

TEST_F(CrashReport, AnIntactRunWritesNone)
{
    Hall.Options.Environment[L"REVUVIREZ_KICKOFF_FAULT"] = L"";
    Hall.Options.Environment[L"REVUVIREZ_SCRIBO_FAULT"] = L"";
    EXPECT_EQ(Hall.Run().ExitCode, 0u);
    EXPECT_EQ(GetFileAttributesW(Crashes().c_str()), INVALID_FILE_ATTRIBUTES);
}

// The trust check's record as the summary gives it: switched off by AuxClientData.ini's Disable=1, the log
// library is left unchecked; damaged after the sealing, it fails and the prompt's answer (Cancel, so the
// host goes on and loads it) is named.
TEST_F(CrashReport, NamesTheTrustChecksSwitchAndVerdictOfEachCase)
{
    struct Case
    {
        const char* What;
        void (*Prepare)(InstalledHall& hall);
        const char* Switch;
        const char* Verdict; // of Common\Scribo.dll
    };
    // Each case leaves its change in the hall: the next one seals the damaged library again.
    const Case cases[] = {
        {"damaged", [](InstalledHall& hall) { DamageCode(hall / L"Common\\Scribo.dll"); },
         "  Switch: on (Disable=0, DisableSignCheck=0)",
         "failed (MD5 mismatch); the damaged-files prompt returned 1 (go on)"},
        {"switched off",
         [](InstalledHall& hall) {
             WriteText(hall / L"config\\Dynamic\\AuxClientData.ini", "[FileSignCheck]\r\nDisable=1\r\n");
         },
         "  Switch: off by \\config\\Dynamic\\AuxClientData.ini [FileSignCheck] Disable=1",
         "not checked (the check is off)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        RemoveTree(Crashes());
        Hall.Reseal();
        c.Prepare(Hall);
        EXPECT_EQ(RunSealedFault(L"REVUVIREZ_KICKOFF_FAULT", L"read"), EXCEPTION_ACCESS_VIOLATION);
        const std::vector<std::wstring> reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        const std::string summary = ReadReport(reports[0]).Summary;
        const std::vector<std::string> lines = SectionLines(summary, "Trust check:");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.Switch), lines.end()) << summary;
        EXPECT_EQ(LibraryVerdict(summary, Hall.Dir(), "Common\\Scribo.dll"), c.Verdict) << summary;
    }
}

// Ten older reports, made as pairs with names that sort before any the host writes now; their base
// names, oldest first.
std::vector<std::wstring> WriteOlderReports(const std::wstring& crashes)
{
    MakeDirs(crashes);
    std::vector<std::wstring> older;
    for (int i = 0; i < 10; ++i)
    {
        const std::wstring name = L"20000101-00000" + std::to_wstring(i) + L"-000_1_RevuvIrezHall";
        WriteText(crashes + L"\\" + name + L".txt", "old\n");
        WriteText(crashes + L"\\" + name + L".dmp", "old\n");
        older.push_back(name);
    }
    return older;
}

TEST_F(CrashReport, KeepsTheTenNewestReports)
{
    const std::vector<std::wstring> older = WriteOlderReports(Crashes());
    EXPECT_EQ(RunFault(L"REVUVIREZ_KICKOFF_FAULT", L"read"), EXCEPTION_ACCESS_VIOLATION);
    const std::vector<std::wstring> reports = Reports();
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports.front(), older[1]) << "the oldest pair should have gone, and only it";
    EXPECT_NE(ReadReport(reports.back()).Summary.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
}

TEST_F(CrashReport, AnOldestReportHeldOpenIsPassedOverAndTheReportWritten)
{
    struct Case
    {
        const char* Name;
        DWORD Sharing;    // how the test holds the oldest summary while the hall faults
        bool OldestStays; // the oldest pair is still there once the test lets it go
    };
    // A viewer or a virus scanner that lets others delete the file: the deletion succeeds and the file
    // stays listed until it is closed. One that does not: the deletion fails and the next oldest goes.
    const Case cases[] = {
        {"held with delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {"held without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        RemoveTree(Crashes());
        const std::vector<std::wstring> older = WriteOlderReports(Crashes());
        {
            const std::wstring oldest = Crashes() + L"\\" + older[0] + L".txt";
            const RevuvIrez::UniqueHandle held(CreateFileW(oldest.c_str(), GENERIC_READ, c.Sharing, nullptr,
                                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
            EXPECT_EQ(RunFault(L"REVUVIREZ_KICKOFF_FAULT", L"read", 20000), EXCEPTION_ACCESS_VIOLATION);
        }
        const std::vector<std::wstring> reports = Reports();
        ASSERT_EQ(reports.size(), 10u);
        EXPECT_EQ(reports.front(), c.OldestStays ? older[0] : older[1]);
        EXPECT_EQ(std::count(reports.begin(), reports.end(), older[1]), c.OldestStays ? 0 : 1);
        EXPECT_NE(ReadReport(reports.back()).Summary.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
    }
}

// Whether one of the lines holds text.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(CrashReport, AFolderThatCannotBeWrittenIsSaidAndTheProcessEndsAtOnce)
{
    // A file where a folder of the report folder's path should be: under Wine neither a read-only
    // attribute nor the folder's permissions stop a process of the prefix's owner from writing.
    for (const wchar_t* inTheWay : {L"Brannick\\RevuvIrez\\Crashes", L"Brannick"})
    {
        SCOPED_TRACE(Narrow(inTheWay));
        RemoveTree(LocalAppData / L"Brannick");
        WriteText(LocalAppData / inTheWay, "not a folder\n");
        // Well within the hand-over's 30 s, which a writer that does not give up would wait out.
        EXPECT_EQ(RunFault(L"REVUVIREZ_KICKOFF_FAULT", L"read", 20000), EXCEPTION_ACCESS_VIOLATION);
        const std::vector<std::string> lines = HostLines();
        EXPECT_TRUE(
            AnyLineHas(lines, "RevuvIrezHall: no crash report: cannot write " + Narrow(Crashes()) + "\\"))
            << ::testing::PrintToString(lines);
        EXPECT_EQ(ReadText(LocalAppData / inTheWay), "not a folder\n");
        DeleteIfPresent(LocalAppData / inTheWay);
    }
}

TEST_F(CrashReport, WithoutAUsableLocalAppDataTheReportGoesBelowThePlatformsFolder)
{
    ReportBase = PlatformLocalAppData();
    ASSERT_FALSE(ReportBase.empty());
    // Reports of the prefix's own earlier runs would be counted; the test's go with them afterwards.
    const auto removeReports = [&] {
        RemoveTree(Crashes());
        (void)RemoveDirectoryW((ReportBase + L"\\Brannick\\RevuvIrez").c_str());
        (void)RemoveDirectoryW((ReportBase + L"\\Brannick").c_str());
    };
    // An empty value takes the variable out of the hall's environment.
    for (const std::wstring& localAppData : {std::wstring(), LocalAppData / L"Missing"})
    {
        SCOPED_TRACE(Narrow(localAppData));
        removeReports();
        Hall.Options.Environment[L"LOCALAPPDATA"] = localAppData;
        EXPECT_EQ(RunFault(L"REVUVIREZ_KICKOFF_FAULT", L"read"), EXCEPTION_ACCESS_VIOLATION);
        const std::vector<std::wstring> reports = Reports();
        EXPECT_EQ(reports.size(), 1u);
        if (!reports.empty())
        {
            EXPECT_NE(ReadReport(reports[0]).Summary.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
        }
        EXPECT_FALSE(FileExists(LocalAppData / L"Missing"));
    }
    removeReports();
}

TEST_F(CrashReport, AReportWhoseNameWouldNotFitIsNotWrittenAndTheReasonSaid)
{
    // The report folder's path and the longest name of a report (a process id of ten digits) within
    // MAX_PATH: LOCALAPPDATA may have 183 characters. A name is never cut to fit.
    constexpr size_t crashesBelow = 27; // \Brannick\RevuvIrez\Crashes
    constexpr size_t longestName = 49;  // \20261231-235959-999_4294967295_RevuvIrezHall.txt
    struct Case
    {
        size_t Length;
        bool Written;
    };
    for (const Case& c : {Case{MAX_PATH - 1 - crashesBelow - longestName, true},
                          Case{MAX_PATH - crashesBelow - longestName, false}, Case{215, false}})
    {
        SCOPED_TRACE(c.Length);
        ReportBase = FolderOfLength(LocalAppData.Path(), c.Length);
        MakeDirs(ReportBase);
        Hall.Options.Environment[L"LOCALAPPDATA"] = ReportBase;
        EXPECT_EQ(RunFault(L"REVUVIREZ_KICKOFF_FAULT", L"read", 20000), EXCEPTION_ACCESS_VIOLATION);
        const std::vector<std::string> lines = HostLines();
        const bool said =
            AnyLineHas(lines, "RevuvIrezHall: no crash report: the report folder's path is too long");
        EXPECT_EQ(said, !c.Written) << ::testing::PrintToString(lines);
        if (c.Written)
        {
            const std::vector<std::wstring> reports = Reports();
            ASSERT_EQ(reports.size(), 1u);
            // The whole name: the time's 19 characters, the process id and the rest.
            const std::wstring rest = L"_" + std::to_wstring(FaultedProcess) + L"_RevuvIrezHall";
            EXPECT_EQ(reports[0].size(), 19 + rest.size());
            EXPECT_EQ(reports[0].substr(19), rest);
        }
        else
        {
            EXPECT_FALSE(FileExists(ReportBase + L"\\Brannick")) << "nothing is written, under no name";
        }
        RemoveTree(ReportBase.substr(0, ReportBase.find(L'\\', LocalAppData.Path().size() + 1)));
    }
}

} // namespace
