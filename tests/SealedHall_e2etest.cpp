// The installed, sealed hall with one of the libraries the host checks damaged: the host reports it
// through the prompt and the trust log, and loads the library all the same.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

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
        const wchar_t* Library;
        const wchar_t* Tag;
        const wchar_t* LoadedEntry; // the journal entry that shows the library was loaded and used
    } cases[] = {
        {L"Common\\Scribo.dll", L"CMain2", L"Scribo CreateLogObjects"},
        {L"MorixFact.dll", L"morixpointer_t", L"MorixFact CreateComponent 361 0"},
    };
    // One row: its ASSERT ends only this row.
    const auto damaged = [](const Case& c) {
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir()); // the trust log's folder is never created
        hall.ResealBeforeRun = false;
        DamageCode(hall / c.Library);
        const InstalledHall::Result result = hall.Run();

        EXPECT_EQ(0u, result.ExitCode);
        ASSERT_EQ(1u, result.Prompts.size());
        EXPECT_EQ(DamagedFilesCaption, result.Prompts[0].Caption);
        EXPECT_EQ(result.ProcessId, result.Prompts[0].ProcessId);
        const std::string expected = TrustMessagePrefix(c.Tag, hall / c.Library) + " MD5 match failed";
        EXPECT_EQ(std::vector<std::string>{expected}, TrustLogMessages(hall));
        EXPECT_TRUE(Contains(result.Journal, c.LoadedEntry)) << "it was not loaded";
        EXPECT_TRUE(Contains(result.Journal, L"Kickoff Run []")) << "the hall did not go on after Cancel";
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Library));
        damaged(c);
    }
}

} // namespace
