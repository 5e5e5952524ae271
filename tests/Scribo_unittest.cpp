// The stand-in log library, loaded from the build: switch ids, level filtering and its two outputs.
#include "app/ComponentAbi.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace TestHarness;

namespace
{

template <typename Function> Function Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class ScriboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_library = LoadLibraryW((ExeDir() + L"\\Scribo.dll").c_str());
        ASSERT_NE(nullptr, m_library);
        m_getLog = Export<GetLogFn>(m_library, "GetLog");
        m_release = Export<ReleaseLogObjectsFn>(m_library, "ReleaseLogObjects");
        const auto create = Export<CreateLogObjectsFn>(m_library, "CreateLogObjects");
        ASSERT_TRUE(m_getLog != nullptr && m_release != nullptr && create != nullptr);
        EXPECT_EQ(nullptr, m_getLog()); // no object before CreateLogObjects
        ASSERT_EQ(1, create());
        m_log = m_getLog();
        ASSERT_NE(nullptr, m_log);
    }

    void TearDown() override
    {
        if (m_release != nullptr)
            m_release();
        if (m_library != nullptr)
            FreeLibrary(m_library);
    }

    // The records of the log file, without their time stamp and process id.
    std::vector<std::string> FileRecords(const std::wstring& path)
    {
        std::vector<std::string> records;
        for (const std::wstring& line : ReadJournal(path))
        {
            const size_t start = line.find(L'[');
            records.push_back(
                Narrow(line.substr(start, line.size() - start - (line.back() == L'\r' ? 1 : 0))));
        }
        return records;
    }

    HMODULE m_library = nullptr;
    GetLogFn m_getLog = nullptr;
    ReleaseLogObjectsFn m_release = nullptr;
    ILog* m_log = nullptr;
    TempDir m_dir;
};

TEST_F(ScriboTest, GivesEachSwitchNameOneStableId)
{
    const int net = m_log->GetSwitchId(L"Net");
    const int ui = m_log->GetSwitchId(L"Ui");
    EXPECT_GT(net, 0);
    EXPECT_GT(ui, 0);
    EXPECT_NE(net, ui);
    EXPECT_EQ(net, m_log->GetSwitchId(L"Net"));
    EXPECT_EQ(net, m_log->GetSwitchId(L"NET")); // as INI keys, without regard to case
    EXPECT_EQ(ui, m_getLog()->GetSwitchId(L"ui"));
    for (const std::wstring& invalid : {std::wstring(), std::wstring(L"my switch"), std::wstring(64, L'n')})
        EXPECT_EQ(0, m_log->GetSwitchId(invalid.c_str())) << Narrow(invalid);
    EXPECT_GT(m_log->GetSwitchId(std::wstring(63, L'n').c_str()), 0);
    EXPECT_EQ(0, m_log->GetSwitchId(nullptr));
}

TEST_F(ScriboTest, FiltersBySwitchAndOutputLevelAndCreatesTheFileFolders)
{
    const std::wstring path = m_dir / L"Config\\Log\\deep/run.log"; // folders that do not exist yet
    ASSERT_EQ(1, m_log->OpenFileOutput(path.c_str()));
    const int net = m_log->GetSwitchId(L"Net");
    const int ui = m_log->GetSwitchId(L"Ui");
    const int plain = m_log->GetSwitchId(L"Plain"); // no level of its own: the output's counts
    m_log->SetOutputLevel(LogOutputFile, LogLevelKeyTrace);
    m_log->SetSwitchLevel(LogOutputFile, net, LogLevelError);
    m_log->SetSwitchLevel(LogOutputFile, ui, LogLevelNone);
    m_log->SetSwitchLevel(LogOutputDebugger, plain, LogLevelError); // another output's level

    const struct
    {
        int switchId;
        int level;
        int outputs;
    } cases[] = {
        {net, LogLevelWarning, 0}, {net, LogLevelError, 1},      {ui, LogLevelError, 0},
        {plain, LogLevelTrace, 0}, {plain, LogLevelKeyTrace, 1}, {plain, LogLevelNone, 0},
        {99, LogLevelError, 0},
    };
    for (const auto& c : cases)
    {
        const std::wstring text = L"record " + std::to_wstring(c.switchId) + L" " + std::to_wstring(c.level);
        EXPECT_EQ(c.outputs, m_log->WriteRecord(c.switchId, c.level, text.c_str())) << Narrow(text);
    }
    EXPECT_EQ(1, m_log->Flush());
    const std::vector<std::string> expected = {
        "[Net] Error: record " + std::to_string(net) + " 40",
        "[Plain] KeyTrace: record " + std::to_string(plain) + " 20",
    };
    EXPECT_EQ(expected, FileRecords(path));
}

TEST_F(ScriboTest, TheFileOutputAppendsUntilClosedAndAnEmptyNameLeavesItClosed)
{
    const std::wstring path = m_dir / L"a.log";
    const int net = m_log->GetSwitchId(L"Net");
    m_log->SetOutputLevel(LogOutputFile, LogLevelTrace);
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelError, L"before opening"));
    ASSERT_EQ(1, m_log->OpenFileOutput(path.c_str()));
    EXPECT_EQ(1, m_log->WriteRecord(net, LogLevelError, L"one"));
    ASSERT_EQ(1, m_log->OpenFileOutput(path.c_str())); // the same name again: the same file goes on
    EXPECT_EQ(1, m_log->WriteRecord(net, LogLevelError, L"two"));
    EXPECT_EQ(1, m_log->CloseOutput(LogOutputFile));
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelError, L"closed"));
    ASSERT_EQ(1, m_log->OpenFileOutput(path.c_str())); // reopened, appended to
    EXPECT_EQ(1, m_log->WriteRecord(net, LogLevelError, L"three"));
    EXPECT_EQ(0, m_log->OpenFileOutput(L""));
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelError, L"after the empty name"));
    EXPECT_EQ(0, m_log->CloseOutput(7));

    const std::vector<std::string> expected = {"[Net] Error: one", "[Net] Error: two", "[Net] Error: three"};
    EXPECT_EQ(expected, FileRecords(path));
    // Released objects close the file and leave no object behind.
    m_release();
    EXPECT_EQ(nullptr, m_getLog());
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(ScriboTest, TheDebuggerOutputWritesToTheDebugger)
{
    DebugCapture capture;
    const int net = m_log->GetSwitchId(L"Net");
    m_log->SetOutputLevel(LogOutputDebugger, LogLevelWarning);
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelError, L"not open yet"));
    ASSERT_EQ(1, m_log->OpenDebuggerOutput());
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelKeyTrace, L"below the output's level"));
    EXPECT_EQ(1, m_log->WriteRecord(net, LogLevelWarning, L"passes"));
    m_log->CloseOutput(LogOutputDebugger);
    EXPECT_EQ(0, m_log->WriteRecord(net, LogLevelError, L"closed again"));
    capture.Sync();
    const std::vector<std::string> expected = {"Scribo: [Net] Warning: passes"};
    EXPECT_EQ(expected, capture.Lines(GetCurrentProcessId()));
}

} // namespace
