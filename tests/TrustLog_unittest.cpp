#include "trust/DamagedFilesPrompt.h"
#include "trust/TrustLog.h"
#include "util/PathHelpers.h"

#include "AllocationFailure.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <regex>

using namespace RevuvIrez;

namespace
{

TEST(ExpandPathVariables, SucceedsOnlyWhenTheTextChangedAndFits)
{
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_TEST_DIR", L"C:\\Users\\x\\AppData\\Roaming"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_TEST_LONG", std::wstring(300, L'a').c_str()));
    (void)SetEnvironmentVariableW(L"REVUVIREZ_TEST_UNDEFINED", nullptr); // fails when it is not set: as good
    struct Case
    {
        const wchar_t* PathTemplate;
        int Expected;
        const wchar_t* Expanded;
    } cases[] = {
        {L"%REVUVIREZ_TEST_DIR%\\Brannick\\FileTrust.log", 1,
         L"C:\\Users\\x\\AppData\\Roaming\\Brannick\\FileTrust.log"},
        {L"%REVUVIREZ_TEST_UNDEFINED%\\FileTrust.log", 0, L"%REVUVIREZ_TEST_UNDEFINED%\\FileTrust.log"},
        {L"C:\\plain.log", 0, L"C:\\plain.log"},           // nothing to expand counts as a failure too
        {L"%REVUVIREZ_TEST_LONG%\\FileTrust.log", 0, L""}, // does not fit 260 characters
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(TestHarness::Narrow(c.PathTemplate));
        wchar_t buffer[PathCapacity] = {};
        EXPECT_EQ(c.Expected, ExpandPathVariables(c.PathTemplate, buffer, PathCapacity));
        EXPECT_STREQ(c.Expanded, buffer);
    }
}

TEST(TraceTrustStep, SendsOnlyForFlagOne)
{
    TestHarness::DebugCapture capture;
    for (int flag : {0, 1, 2, -1})
        TraceTrustStep(L"CheckFileTrust: {CMain2} C:\\x.dll; ", (L"flag " + std::to_wstring(flag)).c_str(),
                       flag);
    capture.Sync();
    EXPECT_EQ(std::vector<std::string>{"CheckFileTrust: {CMain2} C:\\x.dll; flag 1"},
              capture.Lines(GetCurrentProcessId()));
}

TEST(WriteTrustLog, AppendsTimeStampedLinesInTheUsersCodePageAndKeepsEarlierOnes)
{
    TestHarness::TempDir appData;
    ASSERT_TRUE(SetEnvironmentVariableW(L"AppData", appData.Path().c_str()));
    const std::wstring logDir = appData / L"Brannick\\RevuvIrez";

    // The folder is never created: without it the line is dropped.
    WriteTrustLog(L"dropped");
    EXPECT_FALSE(TestHarness::FileExists(logDir));

    TestHarness::MakeDirs(logDir);
    TestHarness::WriteText(logDir + L"\\FileTrust.log", "earlier line\r\n");
    WriteTrustLog(L"CheckFileTrust: {CMain2} C:\\Hall\\x.dll;  MD5 match failed");
    WriteTrustLog(L"caf\u00e9 \u6e38\u620f"); // e-acute exists in code page 1252; the CJK characters do not

    wchar_t exePath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    const std::string exe = TestHarness::Narrow(exePath); // the test folder's path is ASCII
    const std::string text = TestHarness::ReadText(logDir + L"\\FileTrust.log");
    const std::string time = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}";
    const std::regex expected(
        "earlier line\r\n" + std::regex_replace(exe, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") + " " +
        time + " CheckFileTrust: \\{CMain2\\} C:\\\\Hall\\\\x\\.dll;  MD5 match failed\r\n" + ".+ " + time +
        " caf\xe9 \\?\\?\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(1252u, GetACP()); // the prefix's locale, which the expected bytes assume
}

TEST(WriteTrustLog, ALineThatRunsOutOfMemoryAnywhereIsDroppedAndTheProcessGoesOn)
{
    TestHarness::TempDir appData;
    ASSERT_TRUE(SetEnvironmentVariableW(L"AppData", appData.Path().c_str()));
    const std::wstring logDir = appData / L"Brannick\\RevuvIrez";
    TestHarness::MakeDirs(logDir);
    const std::wstring log = logDir + L"\\FileTrust.log";
    // The first line fixes the log's path and the program's name for the process, so the allocations of
    // every later line are the same few.
    WriteTrustLog(L"first");
    if (TestHarness::ReadText(log).empty())
        GTEST_SKIP() << "an earlier test of this process has fixed the trust log's path elsewhere";

    // Each allocation of a line in turn is the first to fail, until the line needs no more than succeed.
    bool dropped = false;
    for (int allowed = 0;; ++allowed)
    {
        ASSERT_LT(allowed, 100) << "the line was never written";
        const std::string before = TestHarness::ReadText(log);
        {
            const AllocationFailure failure(allowed);
            WriteTrustLog(L"CheckFileTrust: {CMain2} C:\\Hall\\x.dll;  MD5 match failed");
        }
        const std::string after = TestHarness::ReadText(log);
        if (after == before)
        {
            dropped = true;
            continue;
        }
        const std::string line = after.substr(before.size());
        EXPECT_EQ(0u, after.compare(0, before.size(), before));
        const std::string tail = "C:\\Hall\\x.dll;  MD5 match failed\r\n";
        EXPECT_TRUE(line.size() > tail.size() &&
                    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            << line;
        break;
    }
    EXPECT_TRUE(dropped) << "no allocation of the line was made to fail";
}

TEST(QueryOriginalFilename, ReadsTheFirstTranslationsValue)
{
    const std::wstring exeDir = TestHarness::ExeDir();
    EXPECT_EQ(L"TrustCheckDriver.exe", QueryOriginalFilename((exeDir + L"\\TrustCheckDriver.exe").c_str()));
    EXPECT_EQ(L"RevuvIREZ.exe",
              QueryOriginalFilename((exeDir + L"\\TrustCheckDriverNamedRevuvirez.exe").c_str()));
    EXPECT_EQ(L"RevuvIrezHall.exe", QueryOriginalFilename((exeDir + L"\\RevuvIrezHall.exe").c_str()));
    EXPECT_EQ(L"", QueryOriginalFilename((exeDir + L"\\fabrik2.dll").c_str())); // no version resource
    EXPECT_EQ(L"", QueryOriginalFilename((exeDir + L"\\missing.dll").c_str()));
}

} // namespace
