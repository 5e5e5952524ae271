// The log library binding through the installed host: the stand-in Scribo.dll journals every call the
// host makes on it ("Scribo ..."; the start-up component's own calls are "Scribo[Kickoff.dll] ...").
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

constexpr char QuietIni[] = "[RevuvIrez]\r\n";

bool StartsWith(const std::wstring& text, const std::wstring& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// The host's calls on the log library, with the library's loading and unloading, in order.
std::vector<std::wstring> HostCalls(const std::vector<std::wstring>& journal)
{
    std::vector<std::wstring> calls;
    for (const std::wstring& entry : journal)
    {
        if (StartsWith(entry, L"Scribo "))
            calls.push_back(entry);
    }
    return calls;
}

// Each apply begins with the debugger output's level.
size_t Applies(const std::vector<std::wstring>& journal)
{
    const std::vector<std::wstring> calls = HostCalls(journal);
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::wstring& call) {
        return StartsWith(call, L"Scribo SetOutputLevel 1 ");
    }));
}

// The calls of the last apply, with the GetLog calls of the InitLog that made it.
std::vector<std::wstring> LastApply(const std::vector<std::wstring>& journal)
{
    const std::vector<std::wstring> calls = HostCalls(journal);
    size_t begin = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (StartsWith(calls[i], L"Scribo SetOutputLevel 1 "))
            begin = i;
    }
    if (begin == calls.size())
        return {};
    size_t end = begin + 1;
    while (end < calls.size() && calls[end] != L"Scribo GetLog" &&
           !StartsWith(calls[end], L"Scribo Release") && calls[end] != L"Scribo Unloaded")
        ++end;
    while (begin > 0 && calls[begin - 1] == L"Scribo GetLog")
        --begin;
    return std::vector<std::wstring>(calls.begin() + static_cast<std::ptrdiff_t>(begin),
                                     calls.begin() + static_cast<std::ptrdiff_t>(end));
}

class Logging : public ::testing::Test
{
protected:
    std::wstring IniPath() const { return Hall / L"Config\\Original\\RevuvIrezDebug.ini"; }

    // Replaces the debug INI in one rename, so the host never sees it half written, with a last-write
    // time of its own: ten seconds on from now for each edit.
    void ReplaceIni(const std::string& text)
    {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // The staging file lies outside the watched folder.
        ReplaceFileAt(Hall / L"staging.ini", IniPath(), text, FileTimeAfter(now, 10000000ull * 10 * ++Edits));
    }

    std::vector<std::wstring> Journal() const { return ReadJournal(Hall.JournalPath()); }

    // Polls the journal until done() holds for it; false on time-out.
    [[nodiscard]] bool WaitForHallJournal(const std::function<bool(const std::vector<std::wstring>&)>& done)
    {
        return WaitForJournal(Hall.JournalPath(), done, 10000);
    }

    [[nodiscard]] bool WaitForEntry(const std::wstring& entry)
    {
        return WaitForHallJournal(
            [&](const std::vector<std::wstring>& journal) { return Contains(journal, entry); });
    }

    [[nodiscard]] bool WaitForApplies(size_t count)
    {
        return WaitForHallJournal(
            [&](const std::vector<std::wstring>& journal) { return Applies(journal) >= count; });
    }

    // Starts the host with a start-up component that stays open (its own close is only a safety net).
    std::unique_ptr<Process> StartHost() { return Hall.Start(30000); }

    std::wstring LogFolder() const { return Hall / L"Config\\Log"; }

    // The one log file below the hall's log folder, or empty text.
    std::wstring LogFile() const
    {
        std::vector<std::wstring> names;
        (void)ForEachEntry(LogFolder() + L"\\*.log", // no log file yet when it finds none
                           [&](const WIN32_FIND_DATAW& entry) { names.push_back(entry.cFileName); });
        EXPECT_LE(names.size(), 1u) << "more than one log file";
        return names.empty() ? std::wstring() : LogFolder() + L"\\" + names.front();
    }

    // The log file's records, each "[switch] Level: text".
    std::vector<std::string> LogFileRecords() const
    {
        const std::wstring file = LogFile();
        return file.empty() ? std::vector<std::string>() : LogRecords(file);
    }

    InstalledHall Hall;
    int Edits = 0;
};

TEST_F(Logging, TheInstalledDebugIniIsAppliedAtStartAndTheLibraryReleasedLast)
{
    const InstalledHall::Result result = Hall.Run();
    EXPECT_EQ(0u, result.ExitCode);

    // The demo INI: debugger Warning, file Trace, Kickoff KeyTrace, the file output on.
    const std::wstring loaded = L"Scribo Loaded " + (Hall / L"Common\\Scribo.dll");
    const std::vector<std::wstring> calls = HostCalls(result.Journal);
    ASSERT_EQ(12u, calls.size());
    const std::vector<std::wstring> head = {
        loaded,
        L"Scribo CreateLogObjects",
        L"Scribo GetLog",
        L"Scribo SetOutputLevel 1 30",
        L"Scribo SetOutputLevel 0 10",
        L"Scribo GetSwitchId Kickoff 1",
        L"Scribo SetSwitchLevel 0 1 20",
        L"Scribo SetSwitchLevel 1 1 20",
        L"Scribo CloseOutput 1",
    };
    EXPECT_EQ(head, std::vector<std::wstring>(calls.begin(), calls.begin() + 9));

    // The log file name: the process's start, its id and the program.
    const std::wstring open = L"Scribo OpenFileOutput " + LogFolder() + L"\\";
    ASSERT_TRUE(StartsWith(calls[9], open)) << Narrow(calls[9]);
    const std::wstring name = calls[9].substr(open.size());
    wchar_t tail[64];
    swprintf(tail, 64, L"_%05lu_RevuvIrezHall.log", result.ProcessId);
    ASSERT_EQ(15u + wcslen(tail), name.size()) << Narrow(name);
    EXPECT_EQ(tail, name.substr(15));
    EXPECT_EQ(L'_', name[8]);
    EXPECT_EQ(std::wstring::npos, name.substr(0, 8).find_first_not_of(L"0123456789"));
    EXPECT_EQ(std::wstring::npos, name.substr(9, 6).find_first_not_of(L"0123456789"));

    // Set up before the factory library, released after everything else.
    const std::vector<std::wstring>& journal = result.Journal;
    EXPECT_LT(std::find(journal.begin(), journal.end(), calls[9]),
              std::find(journal.begin(), journal.end(), L"fabrik2 CreateFactorys"));
    ASSERT_GE(journal.size(), 3u);
    // Logging goes last: after the factory library and the framework teardown that follows it.
    const std::vector<std::wstring> end = {L"MorixFact MorixSetDllSafe 0", L"Scribo ReleaseLogObjects",
                                           L"Scribo Unloaded"};
    EXPECT_EQ(end, std::vector<std::wstring>(journal.end() - 3, journal.end()));
    EXPECT_LT(std::find(journal.begin(), journal.end(), L"fabrik2 Unloaded"), journal.end() - 3);

    // The component's first round of records, filtered by the switch's level.
    EXPECT_EQ(LogFolder() + L"\\" + name, LogFile());
    const std::vector<std::string> records = {
        "[Kickoff] KeyTrace: round 1: key trace record",
        "[Kickoff] Warning: round 1: warning record",
        "[Kickoff] Error: round 1: error record",
    };
    EXPECT_EQ(records, LogFileRecords());
}

TEST_F(Logging, EachEditOfTheIniWhileTheHallRunsAppliesOnceAndOtherFilesNothing)
{
    WriteText(IniPath(),
              "[RevuvIrez]\r\nFileSwitchLevel=Error\r\nScriboFile=1\r\n[SwitchLevels]\r\nKickoff=Trace\r\n");
    std::unique_ptr<Process> host = StartHost();
    ASSERT_EQ(1u, Applies(Journal()));
    const std::vector<std::wstring> first = LastApply(Journal());
    ASSERT_FALSE(first.empty());
    const std::wstring openLog = first.back();
    ASSERT_TRUE(StartsWith(openLog, L"Scribo OpenFileOutput ")) << Narrow(openLog);

    // An edit: one apply with the new levels, on the same log file, and the records follow them.
    ReplaceIni("[RevuvIrez]\r\nDebuggerSwitchLevel=None\r\nFileSwitchLevel=trace\r\nScriboFile=1\r\n"
               "[SwitchLevels]\r\nKickoff=Trace\r\n");
    ASSERT_TRUE(WaitForApplies(2));
    const std::vector<std::wstring> edited = {
        L"Scribo GetLog",
        L"Scribo GetLog",
        L"Scribo SetOutputLevel 1 50",
        L"Scribo SetOutputLevel 0 10",
        L"Scribo GetSwitchId Kickoff 1",
        L"Scribo SetSwitchLevel 0 1 10",
        L"Scribo SetSwitchLevel 1 1 10",
        L"Scribo CloseOutput 1",
        openLog,
    };
    EXPECT_EQ(edited, LastApply(Journal()));
    const DWORD start = GetTickCount();
    bool traced = false;
    while (!traced && GetTickCount() - start < 5000)
    {
        const std::vector<std::string> records = LogFileRecords();
        traced = std::any_of(records.begin(), records.end(), [](const std::string& record) {
            return record.find("[Kickoff] Trace: round") == 0;
        });
        Sleep(50);
    }
    EXPECT_TRUE(traced) << "no trace record after the edit";

    // Another file in the folder leaves the INI's time as it was.
    WriteText(Hall / L"Config\\Original\\notes.txt", "not the INI");
    Sleep(700);
    EXPECT_EQ(2u, Applies(Journal()));

    // The INI deleted: its time reads as zero, and the defaults apply.
    ASSERT_TRUE(DeleteFileW(IniPath().c_str()));
    ASSERT_TRUE(WaitForApplies(3));
    const std::vector<std::wstring> deleted = {
        L"Scribo GetLog",
        L"Scribo GetLog",
        L"Scribo SetOutputLevel 1 50",
        L"Scribo SetOutputLevel 0 50",
        L"Scribo CloseOutput 1",
        L"Scribo CloseOutput 0",
    };
    EXPECT_EQ(deleted, LastApply(Journal()));

    CloseKickoffWindow(*host);
    const std::vector<std::wstring> journal = Journal();
    EXPECT_EQ(3u, Applies(journal));
    const std::vector<std::wstring> calls = HostCalls(journal);
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"Scribo CreateLogObjects"));
    const std::vector<std::wstring> end = {L"Scribo ReleaseLogObjects", L"Scribo Unloaded"};
    EXPECT_EQ(end, std::vector<std::wstring>(calls.end() - 2, calls.end()));
}

TEST_F(Logging, ALogLibraryTheComponentLoadedIsConfiguredWithoutASecondLoad)
{
    // No Common\Scribo.dll: the component brings its own from another folder.
    ASSERT_TRUE(DeleteFileW((Hall / L"Common\\Scribo.dll").c_str()));
    CopyFileTo(ExeDir() + L"\\Scribo.dll", Hall / L"Lib\\Scribo.dll");
    Hall.Options.Environment[L"REVUVIREZ_KICKOFF_LOAD"] = L"Lib\\Scribo.dll";
    WriteText(IniPath(), QuietIni);

    std::unique_ptr<Process> host = StartHost();
    ASSERT_TRUE(WaitForEntry(L"Scribo[Kickoff.dll] CreateLogObjects"));
    EXPECT_EQ(0u, Applies(Journal())); // at set-up there was no library to configure
    // From now on a load would find a library, and the journal would show it.
    CopyFileTo(ExeDir() + L"\\Scribo.dll", Hall / L"Common\\Scribo.dll");
    ReplaceIni("[RevuvIrez]\r\nFileSwitchLevel=Warning\r\n");
    ASSERT_TRUE(WaitForApplies(1));
    CloseKickoffWindow(*host);

    const std::vector<std::wstring> expected = {
        L"Scribo Loaded " + (Hall / L"Lib\\Scribo.dll"),
        L"Scribo GetLog", // found in the process: nothing loaded, no objects created
        L"Scribo GetLog",
        L"Scribo SetOutputLevel 1 50",
        L"Scribo SetOutputLevel 0 30",
        L"Scribo CloseOutput 1",
        L"Scribo CloseOutput 0",
        L"Scribo ReleaseLogObjects",
        L"Scribo Unloaded",
    };
    EXPECT_EQ(expected, HostCalls(Journal()));
}

TEST_F(Logging, EveryLoadKeepsAReferenceThatTheDestructionGivesBack)
{
    // GetLog gives no object, so the re-apply loads the library once more.
    Hall.Options.Environment[L"REVUVIREZ_STANDIN"] = L"GetLog=null";
    WriteText(IniPath(), QuietIni);
    std::unique_ptr<Process> host = StartHost();
    ReplaceIni("[RevuvIrez]\r\nScriboFile=1\r\n");
    ASSERT_TRUE(WaitForHallJournal([](const std::vector<std::wstring>& journal) {
        const std::vector<std::wstring> calls = HostCalls(journal);
        return std::count(calls.begin(), calls.end(), L"Scribo CreateLogObjects") >= 2;
    }));
    CloseKickoffWindow(*host);

    const std::vector<std::wstring> expected = {
        L"Scribo Loaded " + (Hall / L"Common\\Scribo.dll"),
        L"Scribo CreateLogObjects",
        L"Scribo GetLog",
        L"Scribo GetLog", // the edit: no object, so the library is loaded again
        L"Scribo CreateLogObjects",
        L"Scribo GetLog",
        L"Scribo ReleaseLogObjects", // UninitLog
        L"Scribo ReleaseLogObjects", // the destruction, as the library is still loaded
        L"Scribo Unloaded",
    };
    EXPECT_EQ(expected, HostCalls(Journal()));
}

TEST_F(Logging, AMissingLibraryOrExportSkipsOnlyWhatDependsOnIt)
{
    WriteText(IniPath(), QuietIni);
    const std::wstring loaded = L"Scribo Loaded " + (Hall / L"Common\\Scribo.dll");
    const std::vector<std::wstring> quietApply = {
        L"Scribo SetOutputLevel 1 50",
        L"Scribo SetOutputLevel 0 50",
        L"Scribo CloseOutput 1",
        L"Scribo CloseOutput 0",
    };
    const struct
    {
        const wchar_t* Build; // laid out as Common\Scribo.dll; null for none
        std::vector<std::wstring> Calls;
    } cases[] = {
        {nullptr, {}},
        {L"Scribo_no_createlogobjects.dll",
         {loaded, L"Scribo GetLog", L"Scribo ReleaseLogObjects", L"Scribo Unloaded"}},
        {L"Scribo_no_getlog.dll",
         {loaded, L"Scribo CreateLogObjects", L"Scribo ReleaseLogObjects", L"Scribo Unloaded"}},
        {L"Scribo_no_releaselogobjects.dll",
         [&] {
             std::vector<std::wstring> calls = {loaded, L"Scribo CreateLogObjects", L"Scribo GetLog"};
             calls.insert(calls.end(), quietApply.begin(), quietApply.end());
             calls.push_back(L"Scribo Unloaded"); // still released
             return calls;
         }()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Build != nullptr ? Narrow(c.Build) : "no library");
        DeleteIfPresent(Hall / L"Common\\Scribo.dll");
        if (c.Build != nullptr)
            CopyFileTo(ExeDir() + L"\\" + c.Build, Hall / L"Common\\Scribo.dll");
        const InstalledHall::Result result = Hall.Run();
        EXPECT_EQ(0u, result.ExitCode);
        EXPECT_EQ(c.Calls, HostCalls(result.Journal));
        // The hall runs all the same.
        EXPECT_TRUE(Contains(result.Journal, L"Kickoff RunEnd"));
        EXPECT_TRUE(Contains(result.Journal, L"fabrik2 Unloaded"));
    }
}

} // namespace
