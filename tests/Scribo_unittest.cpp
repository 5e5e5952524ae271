// The stand-in log library, loaded from the build: switch ids, level filtering and its two outputs.
#include "abi/ComponentAbi.h"
#include "util/ModuleExport.h"
#include "util/UniqueHandle.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace TestHarness;
using RevuvIrez::GetModuleExport;

namespace
{

class ScriboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Library.reset(LoadLibraryW((ExeDir() + L"\\Scribo.dll").c_str()));
        ASSERT_TRUE(Library);
        GetLog = GetModuleExport<GetLogFn>(Library.get(), "GetLog");
        ReleaseLogObjects = GetModuleExport<ReleaseLogObjectsFn>(Library.get(), "ReleaseLogObjects");
        const auto create = GetModuleExport<CreateLogObjectsFn>(Library.get(), "CreateLogObjects");
        ASSERT_TRUE(GetLog != nullptr && ReleaseLogObjects != nullptr && create != nullptr);
        EXPECT_EQ(nullptr, GetLog()); // no object before CreateLogObjects
        ASSERT_EQ(1, create());
        Log = GetLog();
        ASSERT_NE(nullptr, Log);
    }

    void TearDown() override
    {
        if (ReleaseLogObjects != nullptr)
            (void)ReleaseLogObjects(); // gives 1 whether or not there were objects
    }

    TempDir Dir;
    // Freed after TearDown, with the fixture, before Dir goes.
    RevuvIrez::UniqueModule Library;
    GetLogFn GetLog = nullptr;
    ReleaseLogObjectsFn ReleaseLogObjects = nullptr;
    ILog* Log = nullptr;
};

TEST_F(ScriboTest, GivesEachSwitchNameOneStableId)
{
    const int net = Log->GetSwitchId(L"Net");
    const int ui = Log->GetSwitchId(L"Ui");
    EXPECT_GT(net, 0);
    EXPECT_GT(ui, 0);
    EXPECT_NE(net, ui);
    EXPECT_EQ(net, Log->GetSwitchId(L"Net"));
    EXPECT_EQ(net, Log->GetSwitchId(L"NET")); // as INI keys, without regard to case
    EXPECT_EQ(ui, GetLog()->GetSwitchId(L"ui"));
    for (const std::wstring& invalid : {std::wstring(), std::wstring(L"my switch"), std::wstring(64, L'n')})
        EXPECT_EQ(0, Log->GetSwitchId(invalid.c_str())) << Narrow(invalid);
    EXPECT_GT(Log->GetSwitchId(std::wstring(63, L'n').c_str()), 0);
    EXPECT_EQ(0, Log->GetSwitchId(nullptr));
}

TEST_F(ScriboTest, FiltersBySwitchAndOutputLevelAndCreatesTheFileFolders)
{
    const std::wstring path = Dir / L"Config\\Log\\deep/run.log"; // folders that do not exist yet
    ASSERT_EQ(1, Log->OpenFileOutput(path.c_str()));
    const int net = Log->GetSwitchId(L"Net");
    const int ui = Log->GetSwitchId(L"Ui");
    const int plain = Log->GetSwitchId(L"Plain"); // no level of its own: the output's counts
    EXPECT_EQ(1, Log->SetOutputLevel(LogOutputFile, LogLevelKeyTrace));
    EXPECT_EQ(1, Log->SetSwitchLevel(LogOutputFile, net, LogLevelError));
    EXPECT_EQ(1, Log->SetSwitchLevel(LogOutputFile, ui, LogLevelNone));
    EXPECT_EQ(1, Log->SetSwitchLevel(LogOutputDebugger, plain, LogLevelError)); // another output's level

    const struct
    {
        int SwitchId;
        int Level;
        int Outputs;
    } cases[] = {
        {net, LogLevelWarning, 0}, {net, LogLevelError, 1},      {ui, LogLevelError, 0},
        {plain, LogLevelTrace, 0}, {plain, LogLevelKeyTrace, 1}, {plain, LogLevelNone, 0},
        {99, LogLevelError, 0},
    };
    for (const auto& c : cases)
    {
        const std::wstring text = L"record " + std::to_wstring(c.SwitchId) + L" " + std::to_wstring(c.Level);
        EXPECT_EQ(c.Outputs, Log->WriteRecord(c.SwitchId, c.Level, text.c_str())) << Narrow(text);
    }
    EXPECT_EQ(1, Log->Flush());
    const std::vector<std::string> expected = {
        "[Net] Error: record " + std::to_string(net) + " 40",
        "[Plain] KeyTrace: record " + std::to_string(plain) + " 20",
    };
    EXPECT_EQ(expected, LogRecords(path));
}

TEST_F(ScriboTest, TheFileOutputAppendsUntilClosedAndAnEmptyNameLeavesItClosed)
{
    const std::wstring path = Dir / L"a.log";
    const int net = Log->GetSwitchId(L"Net");
    EXPECT_EQ(1, Log->SetOutputLevel(LogOutputFile, LogLevelTrace));
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelError, L"before opening"));
    ASSERT_EQ(1, Log->OpenFileOutput(path.c_str()));
    EXPECT_EQ(1, Log->WriteRecord(net, LogLevelError, L"one"));
    ASSERT_EQ(1, Log->OpenFileOutput(path.c_str())); // the same name again: the same file goes on
    EXPECT_EQ(1, Log->WriteRecord(net, LogLevelError, L"two"));
    EXPECT_EQ(1, Log->CloseOutput(LogOutputFile));
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelError, L"closed"));
    ASSERT_EQ(1, Log->OpenFileOutput(path.c_str())); // reopened, appended to
    EXPECT_EQ(1, Log->WriteRecord(net, LogLevelError, L"three"));
    EXPECT_EQ(0, Log->OpenFileOutput(L""));
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelError, L"after the empty name"));
    EXPECT_EQ(0, Log->CloseOutput(7));

    const std::vector<std::string> expected = {"[Net] Error: one", "[Net] Error: two", "[Net] Error: three"};
    EXPECT_EQ(expected, LogRecords(path));
    // Released objects close the file and leave no object behind.
    EXPECT_EQ(1, ReleaseLogObjects());
    EXPECT_EQ(nullptr, GetLog());
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(ScriboTest, TheDebuggerOutputWritesToTheDebugger)
{
    DebugCapture capture;
    const int net = Log->GetSwitchId(L"Net");
    EXPECT_EQ(1, Log->SetOutputLevel(LogOutputDebugger, LogLevelWarning));
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelError, L"not open yet"));
    ASSERT_EQ(1, Log->OpenDebuggerOutput());
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelKeyTrace, L"below the output's level"));
    EXPECT_EQ(1, Log->WriteRecord(net, LogLevelWarning, L"passes"));
    EXPECT_EQ(1, Log->CloseOutput(LogOutputDebugger));
    EXPECT_EQ(0, Log->WriteRecord(net, LogLevelError, L"closed again"));
    capture.Sync();
    const std::vector<std::string> expected = {"Scribo: [Net] Warning: passes"};
    EXPECT_EQ(expected, capture.Lines(GetCurrentProcessId()));
}

} // namespace
