// The timeline's marks themselves, compiled here with REVUVIREZ_TIMELINE as in the marked host: a step
// keeps its first occurrence, and a step of each game sums its occurrences. The sleeps are the lengths
// the marks must find, with bounds far wider than any scheduler's slack.
#include "util/Timeline.h"
#include "util/TimelineText.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

long long Counter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

const TimelineStep* Named(const TimelineText& timeline, const std::string& name)
{
    for (const TimelineStep& step : timeline.Steps)
    {
        if (step.Name == name)
            return &step;
    }
    return nullptr;
}

TEST(TimelineMarks, AStepKeepsItsFirstOccurrenceAndAStepOfEachGameSumsThemAll)
{
    TempDir dir;
    const std::wstring file = dir / L"timeline.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_TIMELINE_FILE", file.c_str()));

    const long long start = Counter();
    for (int game = 0; game < 2; ++game)
    {
        // Once a game, with a long wait between them that neither step may count.
        {
            REVUVIREZ_TIMELINE_SCOPE(SettingsReads);
            REVUVIREZ_TIMELINE_SCOPE(GameKeys);
            REVUVIREZ_TIMELINE_SCOPE(GameKeys); // nested in the open occurrence: nothing of its own
            Sleep(30);
        }
        Sleep(120);
    }
    const long long end = Counter();
    REVUVIREZ_TIMELINE_WRITE();

    TimelineText timeline;
    ASSERT_TRUE(ReadTimelineText(ReadText(file), timeline)) << ReadText(file);
    const TimelineStep* first = Named(timeline, "settings-reads");
    const TimelineStep* summed = Named(timeline, "game-keys");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, summed);
    EXPECT_EQ(2u, timeline.Steps.size()) << "only the steps marked";
    const double allMs = 1000.0 * static_cast<double>(end - start) / static_cast<double>(timeline.Frequency);

    // The first occurrence alone: it ended before the first long wait.
    EXPECT_GE(timeline.Ms(*first), 29.0);
    EXPECT_LE(timeline.Ms(*first), allMs - 240.0);
    // Both occurrences from the first begin, and neither wait.
    EXPECT_LE(start, summed->Begin);
    EXPECT_GE(timeline.Ms(*summed), 59.0);
    EXPECT_LE(timeline.Ms(*summed), allMs - 120.0);
}

} // namespace
