// The installed host started as a process against the recording stand-in components.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

const std::vector<std::wstring> FullRun = {
    L"fabrik2 CreateFactorys",
    L"fabrik2 GetFactory 2",
    L"fabrik2 CreateObject 0 Kickoff.dll 188429",
    L"Kickoff Init",
    L"Kickoff Run []",
    L"Kickoff WindowShown",
    L"Kickoff AutoClose",
    L"Kickoff RunEnd",
    L"fabrik2 ReleaseObject component 0",
    L"fabrik2 ReleaseFactorys",
    L"fabrik2 Unloaded",
};

// The framework teardown that ends every run: MorixFact.dll located through the hall's Morix.ini.
std::vector<std::wstring> WithTeardown(std::vector<std::wstring> journal)
{
    journal.insert(journal.end(), MorixFactTeardown().begin(), MorixFactTeardown().end());
    return journal;
}

class HostRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither the trust check's trace nor the log library's debugger output: the host's own lines only.
        ASSERT_TRUE(WritePrivateProfileStringW(L"RevuvIrez", L"ScriboDebugger", L"0",
                                               (Hall / L"Config\\Original\\RevuvIrezDebug.ini").c_str()));
    }

    // Runs the host to its end; keeps its own debugger lines and the journal.
    [[nodiscard]] DWORD Run()
    {
        const InstalledHall::Result result = Hall.Run();
        EXPECT_TRUE(result.Prompts.empty()) << "the intact hall showed the damaged-files prompt";
        DebugLines = result.HostLines;
        // The log library's own lines are the logging tests' concern (Logging_e2etest.cpp).
        Journal.clear();
        for (const std::wstring& entry : result.Journal)
        {
            if (entry.rfind(L"Scribo", 0) != 0)
                Journal.push_back(entry);
        }
        return result.ExitCode;
    }

    InstalledHall Hall;
    std::vector<std::string> DebugLines;
    std::vector<std::wstring> Journal;
};

TEST_F(HostRun, CallsTheComponentsInOrderAndExitsWithZero)
{
    EXPECT_EQ(0u, Run());
    EXPECT_EQ(WithTeardown(FullRun), Journal);
    EXPECT_EQ(HostStartLines(), DebugLines);
}

TEST_F(HostRun, HandsTheCommandLineOnUnchanged)
{
    const std::wstring host = Hall.Host();
    struct Case
    {
        std::wstring CommandLine; // as the process is started, program name included
        std::wstring Received;
    } cases[] = {
        {L"\"" + host + L"\"", L""},
        {L"\"" + host + L"\"   ", L""},
        {L"\"" + host + L"\" a  \"b c\"  d ", L"a  \"b c\"  d "},
        {L"\"" + host + L"\"  -game=\"Chess Club\" \\\"x\\\"", L"-game=\"Chess Club\" \\\"x\\\""},
        {L"RevuvIrezHall.exe /room 7", L"/room 7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.CommandLine));
        Hall.Options.Arguments = c.CommandLine;
        Hall.Options.RawCommandLine = true;
        EXPECT_EQ(0u, Run());
        EXPECT_GE(Journal.size(), 5u);
        if (Journal.size() >= 5)
        {
            EXPECT_EQ(L"Kickoff Run [" + c.Received + L"]", Journal[4]);
        }
    }
}

TEST_F(HostRun, EachFailureSkipsOnlyWhatDependsOnIt)
{
    struct Case
    {
        const char* Name;
        const wchar_t* Fabrik2;  // the build laid out as fabrik2.dll; null for none at all
        const wchar_t* Switches; // the stand-ins' failure switches
        std::vector<std::wstring> Journal;
    } cases[] = {
        {"fabrik2.dll missing", nullptr, L"", {}},
        {"no GetFactory export",
         L"fabrik2_no_getfactory.dll",
         L"",
         {L"fabrik2 CreateFactorys", L"fabrik2 ReleaseFactorys", L"fabrik2 Unloaded"}},
        {"GetFactory returns null",
         L"fabrik2.dll",
         L"GetFactory=null",
         {L"fabrik2 CreateFactorys", L"fabrik2 GetFactory 2", L"fabrik2 ReleaseFactorys",
          L"fabrik2 Unloaded"}},
        {"CreateObject returns null",
         L"fabrik2.dll",
         L"CreateObject=null",
         {L"fabrik2 CreateFactorys", L"fabrik2 GetFactory 2", L"fabrik2 CreateObject 0 Kickoff.dll 188429",
          L"fabrik2 ReleaseFactorys", L"fabrik2 Unloaded"}},
        {"Init gives 0",
         L"fabrik2.dll",
         L"Init=0",
         {L"fabrik2 CreateFactorys", L"fabrik2 GetFactory 2", L"fabrik2 CreateObject 0 Kickoff.dll 188429",
          L"Kickoff Init", L"fabrik2 ReleaseObject component 0", L"fabrik2 ReleaseFactorys",
          L"fabrik2 Unloaded"}},
        {"no CreateFactorys export", L"fabrik2_no_createfactorys.dll", L"",
         std::vector<std::wstring>(FullRun.begin() + 1, FullRun.end())},
        {"no ReleaseFactorys export", L"fabrik2_no_releasefactorys.dll", L"",
         [] {
             std::vector<std::wstring> journal = FullRun;
             journal.erase(journal.end() - 2); // still unloaded
             return journal;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        DeleteIfPresent(Hall / L"fabrik2.dll");
        if (c.Fabrik2 != nullptr)
            CopyFileTo(ExeDir() + L"\\" + c.Fabrik2, Hall / L"fabrik2.dll");
        Hall.Options.Environment[L"REVUVIREZ_STANDIN"] = c.Switches;
        EXPECT_EQ(0u, Run());
        EXPECT_EQ(WithTeardown(c.Journal), Journal);
        // The run itself still goes through: the first lines come whatever the components do.
        EXPECT_EQ(HostStartLines(), DebugLines);
    }
}

// The ids of the running processes whose executable is named like the leftover, in snapshot order.
std::vector<DWORD> LeftoverProcessesInSnapshotOrder()
{
    std::vector<DWORD> ids;
    for (const PROCESSENTRY32W& entry : ProcessSnapshot())
    {
        if (_wcsicmp(entry.szExeFile, L"RevuvIrezDl.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

TEST_F(HostRun, EndsOnlyTheFirstLeftoverProcessAndOnlyWhenInitSucceeds)
{
    CopyFileTo(ExeDir() + L"\\RevuvIrezDl.exe", Hall / L"dl1\\RevuvIrezDl.exe");
    CopyFileTo(ExeDir() + L"\\RevuvIrezDl.exe",
               Hall / L"dl2\\revuvirezDL.EXE"); // matched without regard to case

    // One row: its ASSERTs end only this row.
    const auto leftovers = [this](bool initSucceeds) {
        Process first(Hall / L"dl1\\RevuvIrezDl.exe", {});
        Process second(Hall / L"dl2\\revuvirezDL.EXE", {});
        ASSERT_TRUE(first.Started() && second.Started());
        std::vector<DWORD> order;
        (void)WaitUntil([&] { // both in the process list; a time-out fails the next check
            order = LeftoverProcessesInSnapshotOrder();
            return order.size() == 2;
        });
        ASSERT_EQ(2u, order.size());

        Hall.Options.Environment[L"REVUVIREZ_STANDIN"] = initSucceeds ? L"" : L"Init=0";
        EXPECT_EQ(0u, Run());

        Process& firstInSnapshot = order[0] == first.Id() ? first : second;
        Process& other = order[0] == first.Id() ? second : first;
        if (initSucceeds)
        {
            ASSERT_TRUE(firstInSnapshot.Wait(5000));
            EXPECT_EQ(0u, firstInSnapshot.ExitCode()); // terminated with exit code 0
        }
        else
        {
            EXPECT_EQ(STILL_ACTIVE, firstInSnapshot.ExitCode());
        }
        EXPECT_EQ(STILL_ACTIVE, other.ExitCode());
    };
    for (bool initSucceeds : {false, true})
    {
        SCOPED_TRACE(initSucceeds ? "Init succeeds" : "Init gives 0");
        leftovers(initSucceeds);
    }
}

} // namespace
