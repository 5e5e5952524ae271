// The host's crash report, from the installed hall made to fault by the stand-in start-up component.
#include "TestHarness.h"
#include "util/DbghelpFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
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

    // The report folder the host writes into.
    std::wstring Crashes() const { return LocalAppData / L"Brannick\\RevuvIrez\\Crashes"; }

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

    // Runs the hall with the fault; its exit code. A stack overflow leaves Wine's process hanging after
    // the platform's handling, with or without the reporter, so that run is ended once its report is there.
    DWORD RunFault(const std::wstring& fault)
    {
        Hall.Reseal();
        Hall.Options.Environment[L"REVUVIREZ_KICKOFF_FAULT"] = fault;
        Process host(Hall.Host(), Hall.Options);
        if (!host.Started())
            return 0;
        if (fault == L"stack")
        {
            // The summary is written after the dump and ends with the module list.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    bool done = false;
                    (void)ForEachEntry(Crashes() + L"\\*.txt", [&](const WIN32_FIND_DATAW& entry) {
                        done = ReadText(Crashes() + L"\\" + entry.cFileName).find("Modules:") !=
                               std::string::npos;
                    });
                    return done;
                },
                60000));
            Sleep(1000); // the module list's last lines
            return EXCEPTION_STACK_OVERFLOW;
        }
        EXPECT_TRUE(host.Wait(60000)) << "the faulting hall did not end";
        return host.ExitCode();
    }

    Report ReadReport(const std::wstring& baseName) const
    {
        Report report;
        report.Summary = ReadText(Crashes() + L"\\" + baseName + L".txt");
        ReadDump(Crashes() + L"\\" + baseName + L".dmp", report);
        return report;
    }

    TempDir LocalAppData;
    InstalledHall Hall;
};

struct FaultCase
{
    const wchar_t* Fault;
    DWORD ExitCode;
    DWORD DumpCode;
    const char* ExceptionLine; // what the summary's exception line holds
    const char* ModuleLine;    // the summary's faulting module, or null where it is the runtime's abort
    const char* AccessLine;    // for an access violation, or null
};

const FaultCase FaultCases[] = {
    {L"read", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION,
     "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION", "Module: Kickoff.dll+0x",
     "Access: read of address 0x00000000"},
    {L"write", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION,
     "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION", "Module: Kickoff.dll+0x",
     "Access: write of address 0x00000000"},
    {L"thread", EXCEPTION_ACCESS_VIOLATION, EXCEPTION_ACCESS_VIOLATION,
     "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION", "Module: Kickoff.dll+0x",
     "Access: write of address 0x00000000"},
    {L"stack", EXCEPTION_STACK_OVERFLOW, EXCEPTION_STACK_OVERFLOW,
     "Exception: 0xc00000fd EXCEPTION_STACK_OVERFLOW", "Module: Kickoff.dll+0x", nullptr},
    {L"throw", AbortExitCode, AbortReportCode, "Exception: SIGABRT", nullptr, nullptr},
    {L"abort", AbortExitCode, AbortReportCode, "Exception: SIGABRT", nullptr, nullptr},
};

TEST_F(CrashReport, EachFaultWritesOneReportNamingTheExceptionAndTheModule)
{
    for (const FaultCase& fault : FaultCases)
    {
        SCOPED_TRACE(std::string(fault.Fault, fault.Fault + wcslen(fault.Fault)));
        RemoveTree(Crashes());
        EXPECT_EQ(RunFault(fault.Fault), fault.ExitCode);
        const std::vector<std::wstring> reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        const Report report = ReadReport(reports[0]);
        EXPECT_NE(report.Summary.find(fault.ExceptionLine), std::string::npos) << report.Summary;
        if (fault.ModuleLine != nullptr)
        {
            EXPECT_NE(report.Summary.find(fault.ModuleLine), std::string::npos) << report.Summary;
        }
        if (fault.AccessLine != nullptr)
        {
            EXPECT_NE(report.Summary.find(fault.AccessLine), std::string::npos) << report.Summary;
        }
        // The component's own frame is on the stack, whoever raised it.
        EXPECT_NE(report.Summary.find("  #1 Kickoff.dll+0x"), std::string::npos) << report.Summary;
        EXPECT_NE(report.Summary.find("RevuvIrezHall.exe"), std::string::npos) << report.Summary;
        EXPECT_NE(report.Summary.find("Host version: "), std::string::npos);
        EXPECT_NE(report.Summary.find("Windows: 6.1"), std::string::npos);
        EXPECT_TRUE(report.DumpHasException);
        EXPECT_EQ(report.DumpExceptionCode, fault.DumpCode);
        EXPECT_NE(std::find(report.DumpModules.begin(), report.DumpModules.end(), L"Kickoff.dll"),
                  report.DumpModules.end());
        EXPECT_NE(std::find(report.DumpModules.begin(), report.DumpModules.end(), L"RevuvIrezHall.exe"),
                  report.DumpModules.end());
    }
}

TEST_F(CrashReport, AnIntactRunWritesNone)
{
    Hall.Options.Environment[L"REVUVIREZ_KICKOFF_FAULT"] = L"";
    EXPECT_EQ(Hall.Run().ExitCode, 0u);
    EXPECT_EQ(GetFileAttributesW(Crashes().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CrashReport, KeepsTheTenNewestReports)
{
    // Ten older reports, made as pairs with names that sort before any the host writes now.
    MakeDirs(Crashes());
    std::vector<std::wstring> older;
    for (int i = 0; i < 10; ++i)
    {
        const std::wstring name = L"20000101-00000" + std::to_wstring(i) + L"-000_1_RevuvIrezHall";
        WriteText(Crashes() + L"\\" + name + L".txt", "old\n");
        WriteText(Crashes() + L"\\" + name + L".dmp", "old\n");
        older.push_back(name);
    }
    EXPECT_EQ(RunFault(L"read"), EXCEPTION_ACCESS_VIOLATION);
    const std::vector<std::wstring> reports = Reports();
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports.front(), older[1]) << "the oldest pair should have gone, and only it";
    EXPECT_NE(ReadReport(reports.back()).Summary.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
}

} // namespace
