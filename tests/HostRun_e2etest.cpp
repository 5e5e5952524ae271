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
    journal.insert(journal.end(), {L"MorixFact CreateComponent 361 0", L"MorixFact MakeComponent 361 0",
                                   L"MorixFact Attach 1", L"MorixFact MorixDllFreeMap", L"MorixFact FreeAll",
                                   L"MorixFact Detach 1", L"MorixFact MorixSetDllSafe 0"});
    return journal;
}

class HostRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither the trust check's trace nor the log library's debugger output: the host's own lines only.
        WritePrivateProfileStringW(L"RevuvIrez", L"ScriboDebugger", L"0",
                                   (m_hall / L"Config\\Original\\RevuvIrezDebug.ini").c_str());
    }

    // Runs the host to its end; keeps its own debugger lines and the journal.
    DWORD Run()
    {
        const InstalledHall::Result result = m_hall.Run();
        EXPECT_TRUE(result.Prompts.empty()) << "the intact hall showed the damaged-files prompt";
        m_debugLines = result.HostLines;
        // The log library's own lines are the logging tests' concern (Logging_e2etest.cpp).
        m_journal.clear();
        for (const std::wstring& entry : result.Journal)
        {
            if (entry.rfind(L"Scribo", 0) != 0)
                m_journal.push_back(entry);
        }
        return result.ExitCode;
    }

    InstalledHall m_hall;
    std::vector<std::string> m_debugLines;
    std::vector<std::wstring> m_journal;
};

TEST_F(HostRun, CallsTheComponentsInOrderAndExitsWithZero)
{
    EXPECT_EQ(0u, Run());
    EXPECT_EQ(WithTeardown(FullRun), m_journal);
    const std::vector<std::string> expected = {
        "ZeltoHall timestamp WinMain",
        "OS is Win7 Set AppUserModeId RevuvIrezHall.exe",
        "Morix Initialize!",
    };
    EXPECT_EQ(expected, m_debugLines);
}

TEST_F(HostRun, HandsTheCommandLineOnUnchanged)
{
    const std::wstring host = m_hall.Host();
    struct Case
    {
        std::wstring commandLine; // as the process is started, program name included
        std::wstring received;
    } cases[] = {
        {L"\"" + host + L"\"", L""},
        {L"\"" + host + L"\"   ", L""},
        {L"\"" + host + L"\" a  \"b c\"  d ", L"a  \"b c\"  d "},
        {L"\"" + host + L"\"  -game=\"Chess Club\" \\\"x\\\"", L"-game=\"Chess Club\" \\\"x\\\""},
        {L"RevuvIrezHall.exe /room 7", L"/room 7"},
    };
    for (const Case& c : cases)
    {
        m_hall.Options.Arguments = c.commandLine;
        m_hall.Options.RawCommandLine = true;
        EXPECT_EQ(0u, Run());
        ASSERT_GE(m_journal.size(), 5u);
        EXPECT_EQ(L"Kickoff Run [" + c.received + L"]", m_journal[4]) << Narrow(c.commandLine);
    }
}

TEST_F(HostRun, EachFailureSkipsOnlyWhatDependsOnIt)
{
    struct Case
    {
        const char* name;
        const wchar_t* fabrik2;  // the build laid out as fabrik2.dll; null for none at all
        const wchar_t* switches; // the stand-ins' failure switches
        std::vector<std::wstring> journal;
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
        DeleteFileW((m_hall / L"fabrik2.dll").c_str());
        if (c.fabrik2 != nullptr)
            CopyFileTo(ExeDir() + L"\\" + c.fabrik2, m_hall / L"fabrik2.dll");
        m_hall.Options.Environment[L"REVUVIREZ_STANDIN"] = c.switches;
        EXPECT_EQ(0u, Run()) << c.name;
        EXPECT_EQ(WithTeardown(c.journal), m_journal) << c.name;
        // The run itself still goes through: the first lines come whatever the components do.
        ASSERT_EQ(3u, m_debugLines.size()) << c.name;
        EXPECT_EQ("Morix Initialize!", m_debugLines[2]) << c.name;
    }
}

// The ids of the running processes whose executable is named like the leftover, in snapshot order.
std::vector<DWORD> LeftoverProcessesInSnapshotOrder()
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    {
        if (_wcsicmp(entry.szExeFile, L"RevuvIrezDl.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

TEST_F(HostRun, EndsOnlyTheFirstLeftoverProcessAndOnlyWhenInitSucceeds)
{
    CopyFileTo(ExeDir() + L"\\RevuvIrezDl.exe", m_hall / L"dl1\\RevuvIrezDl.exe");
    CopyFileTo(ExeDir() + L"\\RevuvIrezDl.exe",
               m_hall / L"dl2\\revuvirezDL.EXE"); // matched without regard to case

    for (bool initSucceeds : {false, true})
    {
        Process first(m_hall / L"dl1\\RevuvIrezDl.exe", {});
        Process second(m_hall / L"dl2\\revuvirezDL.EXE", {});
        ASSERT_TRUE(first.Started() && second.Started());
        Sleep(300); // both in the process list
        const std::vector<DWORD> order = LeftoverProcessesInSnapshotOrder();
        ASSERT_EQ(2u, order.size());

        m_hall.Options.Environment[L"REVUVIREZ_STANDIN"] = initSucceeds ? L"" : L"Init=0";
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
        EXPECT_EQ(STILL_ACTIVE, other.ExitCode()) << "init " << initSucceeds;
    }
}

} // namespace
