// The start-up timeline of the benchmark's marked host, RevuvIrezHallTimeline.exe: a mark records a
// step's begin or end with the performance counter in a fixed array, and the host writes the steps out at
// the end of wWinMain. The marks exist only where REVUVIREZ_TIMELINE is defined (that host alone); in
// every other build each one is nothing, so the shipped host holds neither their code nor their names.
#pragma once

#ifdef REVUVIREZ_TIMELINE

namespace RevuvIrez::Timeline
{

// The steps of a start in the order they begin, which the timeline keeps; their names and parents are in
// Timeline.cpp.
enum class Step
{
    FirstTrustCheck,
    LongPaths,
    HallManifest,
    SettingsReads,
    GameDirs,
    GameKeys,
    GameManifests,
    BcryptLoad,
    LogConfiguration,
    MonitorWindow,
    GdiplusLoad,
    Teardown,
    MorixIni,
    SecondTrustCheck,
    MorixFactLoad,
    MonitorStop,
    Count
};

// Records the step's begin, on its first occurrence only; true when this mark opened it. A step that
// recurs, once a game (Timeline.cpp names them), opens on every occurrence instead.
bool Begin(Step step) noexcept;
// Records the end of a step that is open; any later end leaves the first one as it is. A recurring step
// adds the occurrence's length to its sum: it is written with its first begin and that begin plus the
// sum as its end.
void End(Step step) noexcept;

// A step from here to the end of the scope; only the mark that opened the step ends it, so a nested or
// later occurrence changes nothing.
class Scope
{
public:
    explicit Scope(Step step) noexcept : Marked(step), Opened(Begin(step)) {}
    ~Scope()
    {
        if (Opened)
            End(Marked);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Step Marked;
    bool Opened;
};

// Writes the recorded steps to the file that REVUVIREZ_TIMELINE_FILE names; nothing when it is not set.
void Write() noexcept;

} // namespace RevuvIrez::Timeline

#define REVUVIREZ_TIMELINE_JOIN(a, b) a##b
#define REVUVIREZ_TIMELINE_SCOPE_NAME(line) REVUVIREZ_TIMELINE_JOIN(timelineScope, line)
#define REVUVIREZ_TIMELINE_SCOPE(step)                                                                       \
    const ::RevuvIrez::Timeline::Scope REVUVIREZ_TIMELINE_SCOPE_NAME(__LINE__)(                              \
        ::RevuvIrez::Timeline::Step::step)
#define REVUVIREZ_TIMELINE_BEGIN(step) (void)::RevuvIrez::Timeline::Begin(::RevuvIrez::Timeline::Step::step)
#define REVUVIREZ_TIMELINE_END(step) ::RevuvIrez::Timeline::End(::RevuvIrez::Timeline::Step::step)
#define REVUVIREZ_TIMELINE_WRITE() ::RevuvIrez::Timeline::Write()

#else

#define REVUVIREZ_TIMELINE_SCOPE(step) static_assert(true)
#define REVUVIREZ_TIMELINE_BEGIN(step) static_cast<void>(0)
#define REVUVIREZ_TIMELINE_END(step) static_cast<void>(0)
#define REVUVIREZ_TIMELINE_WRITE() static_cast<void>(0)

#endif
