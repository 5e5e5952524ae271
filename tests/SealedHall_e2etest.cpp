// The installed, sealed hall with one of the libraries the host checks damaged: the host reports it
// through the prompt and the trust log, and loads the library all the same.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

bool Contains(const std::vector<std::wstring>& journal, const std::wstring& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

TEST(SealedHall, AnIntactHallRunsWithoutPromptOrTrustLog)
{
    InstalledHall hall;
    hall.ResealBeforeRun = false; // the hall exactly as installed
    const InstalledHall::Result result = hall.Run();
    EXPECT_EQ(0u, result.ExitCode);
    EXPECT_TRUE(result.Prompts.empty());
    EXPECT_FALSE(FileExists(hall.TrustLogPath()));
    EXPECT_TRUE(Contains(result.Journal, L"Scribo CreateLogObjects"));
    EXPECT_TRUE(Contains(result.Journal, L"MorixFact CreateComponent 361 0"));
}

TEST(SealedHall, ADamagedLibraryIsReportedUnderItsCallersTagAndLoadedAllTheSame)
{
    struct Case
    {
        const wchar_t* library;
        const wchar_t* tag;
        const wchar_t* loadedEntry; // the journal entry that shows the library was loaded and used
    } cases[] = {
        {L"Common\\Scribo.dll", L"CMain2", L"Scribo CreateLogObjects"},
        {L"MorixFact.dll", L"morixpointer_t", L"MorixFact CreateComponent 361 0"},
    };
    for (const Case& c : cases)
    {
        InstalledHall hall;
        MakeDirs(hall.AppData() + L"\\Brannick\\RevuvIrez"); // the trust log's folder is never created
        hall.ResealBeforeRun = false;
        DamageCode(hall / c.library);
        const InstalledHall::Result result = hall.Run();

        EXPECT_EQ(0u, result.ExitCode) << Narrow(c.library);
        ASSERT_EQ(1u, result.Prompts.size()) << Narrow(c.library);
        EXPECT_EQ(DamagedFilesCaption, result.Prompts[0].Caption);
        EXPECT_EQ(result.ProcessId, result.Prompts[0].ProcessId);
        const std::string expected =
            "CheckFileTrust: {" + Narrow(c.tag) + "} " + Narrow(hall / c.library) + ";  MD5 match failed";
        EXPECT_EQ(std::vector<std::string>{expected}, TrustLogMessages(hall));
        EXPECT_TRUE(Contains(result.Journal, c.loadedEntry)) << Narrow(c.library) << " was not loaded";
        EXPECT_TRUE(Contains(result.Journal, L"Kickoff Run []")) << "the hall did not go on after Cancel";
    }
}

} // namespace
