// The start-up timeline's marks: in RevuvIrezHallTimeline.exe, the host that the start-up benchmark
// times step by step, and nowhere in the host that a hall installs.
#include "TestHarness.h"
#include "util/TimelineText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// A step as the benchmark reads it, with its parent ("-" for a step of the start itself).
struct ExpectedStep
{
    std::string Name;
    std::string Parent;
    bool Recurs = false; // once a game: its first begin, and that begin plus the sum of its lengths
};

// The steps in the order they begin.
const std::vector<ExpectedStep> Steps = {
    {"first-trust-check", "-"},
    {"long-paths", "first-trust-check"},
    {"hall-manifest", "first-trust-check"},
    {"settings-reads", "first-trust-check"},
    {"game-dirs", "first-trust-check"},
    {"game-keys", "first-trust-check", true},
    {"game-manifests", "first-trust-check", true},
    {"bcrypt-load", "first-trust-check"},
    {"log-configuration", "-"},
    {"monitor-window", "-"},
    {"gdiplus-load", "-"},
    {"teardown", "-"},
    {"morix-ini", "teardown"},
    {"second-trust-check", "teardown"},
    {"morixfact-load", "teardown"},
    {"monitor-stop", "-"},
};

std::wstring MarkedHost()
{
    return ExeDir() + L"\\RevuvIrezHallTimeline.exe";
}

bool Holds(const std::string& image, const std::string& text)
{
    return image.find(text) != std::string::npos;
}

// The UTF-16 form of an ASCII text, as a wide literal lies in the image.
std::string Utf16(const std::string& text)
{
    std::string wide;
    for (const char c : text)
        wide += std::string{c, '\0'};
    return wide;
}

TEST(Timeline, OnlyTheMarkedHostHoldsTheMarks)
{
    struct Case
    {
        std::wstring Program;
        bool Marked;
    } cases[] = {
        {StagedHallDir() + L"\\RevuvIrezHall.exe", false},
        {ExeDir() + L"\\RevuvIrezHall.exe", false},
        {MarkedHost(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Program));
        const std::string image = ReadText(c.Program);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(c.Marked, Holds(image, Utf16("REVUVIREZ_TIMELINE_FILE")));
        for (const ExpectedStep& step : Steps)
            EXPECT_EQ(c.Marked, Holds(image, step.Name)) << step.Name;
    }
}

// What a run shows and leaves that the marks must not change.
struct Observed
{
    std::vector<std::string> HostLines;
    std::vector<std::wstring> Journal;
    std::vector<std::wstring> PromptTexts;
    std::vector<std::string> TrustLog;
};

Observed RunOnce(InstalledHall& hall)
{
    DeleteIfPresent(hall.TrustLogPath());
    const InstalledHall::Result result = hall.Run();
    EXPECT_EQ(0u, result.ExitCode);
    Observed observed{result.HostLines, {}, {}, TrustLogMessages(hall)};
    // The log library's records carry the time of the run.
    for (const std::wstring& entry : result.Journal)
    {
        if (entry.rfind(L"Scribo", 0) != 0)
            observed.Journal.push_back(entry);
    }
    for (const BoxAnswerer::Box& box : result.Prompts)
        observed.PromptTexts.push_back(box.Caption + L"|" + box.Body);
    return observed;
}

TEST(Timeline, TheMarkedHostBehavesAsTheHostAndTimesEveryStepOnceInsideItsParent)
{
    struct Case
    {
        const char* Name;
        const wchar_t* Trace;          // the trust check's trace switch in RevuvIrezDebug.ini
        const wchar_t* DamagedLibrary; // a library whose code is damaged, or null
    } cases[] = {
        {"an intact hall, no trace", L"0", nullptr},
        {"a damaged log library, the trace on", L"1", L"Common\\Scribo.dll"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir());
        ASSERT_TRUE(WritePrivateProfileStringW(L"RevuvIrez", L"ScriboDebugger", c.Trace,
                                               (hall / L"Config\\Original\\RevuvIrezDebug.ini").c_str()));
        if (c.DamagedLibrary != nullptr)
        {
            hall.Reseal();
            hall.ResealBeforeRun = false;
            DamageCode(hall / c.DamagedLibrary);
        }
        const Observed unmarked = RunOnce(hall);

        const std::wstring timelineFile = hall / L"timeline.txt";
        CopyFileTo(MarkedHost(), hall.Host());
        hall.Options.Environment[L"REVUVIREZ_TIMELINE_FILE"] = timelineFile;
        const Observed marked = RunOnce(hall);
        EXPECT_EQ(unmarked.HostLines, marked.HostLines);
        EXPECT_EQ(unmarked.Journal, marked.Journal);
        EXPECT_EQ(unmarked.PromptTexts, marked.PromptTexts);
        EXPECT_EQ(unmarked.TrustLog, marked.TrustLog);
        EXPECT_EQ(c.DamagedLibrary != nullptr, !marked.TrustLog.empty());

        RevuvIrez::TimelineText timeline;
        ASSERT_TRUE(RevuvIrez::ReadTimelineText(ReadText(timelineFile), timeline)) << ReadText(timelineFile);
        ASSERT_EQ(Steps.size(), timeline.Steps.size());
        const RevuvIrez::TimelineStep* previousTop = nullptr;
        for (size_t i = 0; i < Steps.size(); ++i)
        {
            const RevuvIrez::TimelineStep& step = timeline.Steps[i];
            SCOPED_TRACE(step.Name);
            EXPECT_EQ(Steps[i].Name, step.Name);
            EXPECT_EQ(Steps[i].Parent, step.Parent);
            EXPECT_LE(step.Begin, step.End);
            EXPECT_GT(step.Begin, 0);
            if (step.Parent == "-")
            {
                // The start's own steps one after the other.
                if (previousTop != nullptr)
                {
                    EXPECT_LE(previousTop->End, step.Begin) << "after " << previousTop->Name;
                }
                previousTop = &step;
                continue;
            }
            ASSERT_NE(nullptr, previousTop);
            EXPECT_EQ(previousTop->Name, step.Parent);
            EXPECT_LE(previousTop->Begin, step.Begin);
            EXPECT_LE(step.End, previousTop->End);
            // Siblings one after the other; a recurring step's occurrences lie between the next sibling's.
            if (timeline.Steps[i - 1].Parent == step.Parent)
            {
                const RevuvIrez::TimelineStep& previous = timeline.Steps[i - 1];
                EXPECT_LE(Steps[i - 1].Recurs ? previous.Begin : previous.End, step.Begin)
                    << "after " << previous.Name;
            }
        }
    }
}

} // namespace
