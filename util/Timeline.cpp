#include "Timeline.h"

#include "UniqueHandle.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"

#include <windows.h>

#include <string>

namespace RevuvIrez::Timeline
{

namespace
{
struct StepName
{
    const char* Name;
    const char* Parent; // "-" for a step of the start itself
};

// The steps that come once a game, summed over their occurrences.
bool Recurs(Step step) noexcept
{
    return step == Step::GameKeys || step == Step::GameManifests;
}

// In the order of Step. The benchmark and the test read a step by its name.
constexpr StepName StepNames[] = {
    {"first-trust-check", "-"},
    {"long-paths", "first-trust-check"},
    {"hall-manifest", "first-trust-check"},
    {"settings-reads", "first-trust-check"},
    {"game-dirs", "first-trust-check"},
    {"game-keys", "first-trust-check"},
    {"game-manifests", "first-trust-check"},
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
static_assert(sizeof(StepNames) / sizeof(StepNames[0]) == static_cast<size_t>(Step::Count));

struct Marks
{
    long long Begin = 0;  // 0: not begun
    long long End = 0;    // 0: not ended
    long long Opened = 0; // a recurring step's open occurrence's begin; 0: none open
    long long Sum = 0;    // a recurring step's ended occurrences' lengths
};

// Marked by the host's main thread only: the monitor's worker and the components mark nothing.
Marks Recorded[static_cast<size_t>(Step::Count)];

long long Now() noexcept
{
    LARGE_INTEGER counter;
    IgnoreResult(QueryPerformanceCounter(&counter)); // never fails from Windows XP on
    return counter.QuadPart;
}
} // namespace

bool Begin(Step step) noexcept
{
    Marks& marks = Recorded[static_cast<size_t>(step)];
    if (Recurs(step))
    {
        if (marks.Opened != 0)
            return false;
        marks.Opened = Now();
        if (marks.Begin == 0)
            marks.Begin = marks.Opened;
        return true;
    }
    if (marks.Begin != 0)
        return false;
    marks.Begin = Now();
    return true;
}

void End(Step step) noexcept
{
    Marks& marks = Recorded[static_cast<size_t>(step)];
    if (Recurs(step))
    {
        if (marks.Opened == 0)
            return;
        marks.Sum += Now() - marks.Opened;
        marks.Opened = 0;
        marks.End = marks.Begin + marks.Sum;
        return;
    }
    if (marks.Begin != 0 && marks.End == 0)
        marks.End = Now();
}

void Write() noexcept
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"REVUVIREZ_TIMELINE_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // The first line the counter's frequency, then one line a step that began and ended:
    // name, parent, begin and end in counts of the performance counter.
    std::string text;
    // Out of memory: no timeline, which the benchmark reports.
    if (!NoThrow([&] {
            LARGE_INTEGER frequency;
            IgnoreResult(QueryPerformanceFrequency(&frequency));
            text = "frequency " + std::to_string(frequency.QuadPart) + "\n";
            for (size_t i = 0; i < static_cast<size_t>(Step::Count); ++i)
            {
                if (Recorded[i].End != 0)
                    text += std::string(StepNames[i].Name) + " " + StepNames[i].Parent + " " +
                            std::to_string(Recorded[i].Begin) + " " + std::to_string(Recorded[i].End) + "\n";
            }
        }))
        return;
    const UniqueHandle file(CreateFileW(path, GENERIC_WRITE, /* dwShareMode */ 0,
                                        /* lpSecurityAttributes */ nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
    if (!file)
        return;
    DWORD written = 0;
    IgnoreResult(WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

} // namespace RevuvIrez::Timeline
