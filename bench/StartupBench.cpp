// Start-up comparison: the whole host on an installed hall (trust checks against its sealed manifests,
// logging set-up, the configuration monitor, a start-up component that returns at once, the framework
// teardown) against two yardsticks:
// - PlatformFloor.exe does the platform and component work that the run cannot avoid and nothing of the
//   host's own, so host / floor is the price of the host's own work;
// - MinimalHost.exe only loads fabrik2.dll and runs the same component.
//
//   StartupBench.exe HALL_DIR [REPETITIONS [BASELINE_HALL_DIR]]
//
// With BASELINE_HALL_DIR, the host of a second installed hall (another build of it) runs in the same
// rounds, and its ratio to the floor is printed beside the host's, so that a change is measured against
// the build before it in one run.
//
// The yardsticks are taken from beside this program and copied into HALL_DIR. The three programs run in
// turn, each measured from CreateProcess to the end of the process; the medians and both ratios come
// from the one run.
//
// Where the host's own work goes is measured in the same rounds on RevuvIrezHallTimeline.exe, the host
// with the timeline's marks (util/Timeline.h), copied from beside this program as well and run after the
// others in each round: the median and quartiles of each of its steps are printed beside the ratios,
// which are always taken on the host without marks.
#include "Median.h"
#include "util/IgnoreResult.h"
#include "util/TimelineText.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using RevuvIrez::IgnoreResult;
using RevuvIrez::Median;

namespace
{

// The milliseconds from the start of program to its end, or -1 when it could not be run.
[[nodiscard]] double RunOnceMs(const std::wstring& program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
    {
        fwprintf(stderr, L"StartupBench: cannot start %ls, error %lu\n", program.c_str(), GetLastError());
        return -1;
    }
    const RevuvIrez::UniqueHandle child(process.hProcess);
    const RevuvIrez::UniqueHandle childThread(process.hThread);
    if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0)
    {
        fwprintf(stderr, L"StartupBench: cannot wait for %ls, error %lu\n", program.c_str(), GetLastError());
        return -1;
    }
    QueryPerformanceCounter(&end);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// One program of the comparison and its times.
struct Contestant
{
    const wchar_t* File;
    const wchar_t* Label;
    // A yardstick copied into the hall for the run and removed after it; the host is the hall's own.
    bool Yardstick;
    std::wstring Path;
    std::vector<double> Times;
};

// The host first, then the floor and the minimal program: the ratios are taken against their medians. A
// baseline host comes last.
using Contestants = std::vector<Contestant>;

// The host with the timeline's marks and its runs: each step's time in each run, the steps in the order of
// the first run's timeline. Its own times take no part in the ratios.
struct MarkedHost
{
    std::wstring Path;
    std::wstring TimelineFile; // where it writes a run's timeline
    std::vector<std::string> Names;
    std::vector<std::string> Parents;
    std::vector<std::vector<double>> StepTimes; // by step, one a run
    std::vector<double> Times;
};

constexpr wchar_t MarkedHostFile[] = L"RevuvIrezHallTimeline.exe";

// The whole of a small file; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path)
{
    const RevuvIrez::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                   /* lpSecurityAttributes */ nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (file && ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

// Runs the marked host once with its timeline file and adds the run's step times; false, with the fault
// on the standard error, when it cannot be run or its timeline lacks a step of the first run's.
[[nodiscard]] bool RunMarkedHost(MarkedHost& marked)
{
    IgnoreResult(DeleteFileW(marked.TimelineFile.c_str())); // none yet on the first run
    if (!SetEnvironmentVariableW(L"REVUVIREZ_TIMELINE_FILE", marked.TimelineFile.c_str()))
        return false;
    const double ms = RunOnceMs(marked.Path);
    IgnoreResult(SetEnvironmentVariableW(L"REVUVIREZ_TIMELINE_FILE", nullptr));
    RevuvIrez::TimelineText timeline;
    if (ms < 0 || !RevuvIrez::ReadTimelineText(ReadWholeFile(marked.TimelineFile), timeline))
    {
        fwprintf(stderr, L"StartupBench: %ls wrote no timeline\n", MarkedHostFile);
        return false;
    }
    marked.Times.push_back(ms);
    if (marked.Names.empty())
    {
        for (const RevuvIrez::TimelineStep& step : timeline.Steps)
        {
            marked.Names.push_back(step.Name);
            marked.Parents.push_back(step.Parent);
        }
        marked.StepTimes.resize(marked.Names.size());
    }
    for (size_t i = 0; i < marked.Names.size(); ++i)
    {
        const auto step =
            std::find_if(timeline.Steps.begin(), timeline.Steps.end(),
                         [&](const RevuvIrez::TimelineStep& s) { return s.Name == marked.Names[i]; });
        if (step == timeline.Steps.end())
        {
            fwprintf(stderr, L"StartupBench: a timeline without the step %hs\n", marked.Names[i].c_str());
            return false;
        }
        marked.StepTimes[i].push_back(timeline.Ms(*step));
    }
    return true;
}

// What the command line asks for; false, with the usage or the fault on the standard error, when it is
// not a valid one.
[[nodiscard]] bool ReadArguments(int argc, wchar_t** argv, std::wstring& hall, int& repetitions,
                                 std::wstring& baselineHall)
{
    if (argc < 2 || argc > 4)
    {
        fwprintf(stderr, L"usage: StartupBench HALL_DIR [REPETITIONS [BASELINE_HALL_DIR]]\n");
        return false;
    }
    hall = argv[1];
    repetitions = argc > 2 ? _wtoi(argv[2]) : 40;
    baselineHall = argc > 3 ? argv[3] : L"";
    if (repetitions < 1)
    {
        fwprintf(stderr, L"StartupBench: REPETITIONS must be a whole number from 1\n");
        return false;
    }
    return true;
}

// The folder of this program, with a trailing backslash: the yardsticks are built beside it.
std::wstring BenchDir()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring benchDir(self);
    return benchDir.substr(0, benchDir.rfind(L'\\') + 1);
}

// Gives each contestant and the marked host its path in the hall and copies the yardsticks and the marked
// host there; false when one cannot be copied.
[[nodiscard]] bool PlaceInHall(Contestants& contestants, MarkedHost& marked, const std::wstring& hall)
{
    const std::wstring benchDir = BenchDir();
    marked.Path = hall + L"\\" + MarkedHostFile;
    marked.TimelineFile = hall + L"\\timeline.txt";
    if (!CopyFileW((benchDir + MarkedHostFile).c_str(), marked.Path.c_str(), FALSE))
    {
        fwprintf(stderr, L"StartupBench: cannot copy %ls into the hall, error %lu\n", MarkedHostFile,
                 GetLastError());
        return false;
    }
    for (Contestant& contestant : contestants)
    {
        if (contestant.Path.empty())
            contestant.Path = hall + L"\\" + contestant.File;
        if (contestant.Yardstick &&
            !CopyFileW((benchDir + contestant.File).c_str(), contestant.Path.c_str(), FALSE))
        {
            fwprintf(stderr, L"StartupBench: cannot copy %ls into the hall, error %lu\n", contestant.File,
                     GetLastError());
            return false;
        }
    }
    return true;
}

// The stand-ins' settings for every run; false when they cannot be set.
[[nodiscard]] bool SetStandInEnvironment()
{
    // The component returns from Run at once; nothing else of the stand-ins changes.
    if (!SetEnvironmentVariableW(L"REVUVIREZ_STANDIN", L"Run=return"))
    {
        fwprintf(stderr, L"StartupBench: cannot set REVUVIREZ_STANDIN, error %lu\n", GetLastError());
        return false;
    }
    // No journal. (Removing a variable that is not set fails, which is as good.)
    IgnoreResult(SetEnvironmentVariableW(L"REVUVIREZ_JOURNAL", nullptr));
    return true;
}

// Runs the contestants and then the marked host in turn, one round to warm the file cache for all and
// then repetitions rounds that are timed; false when a run fails, which ends the measurement that its
// time of -1 would only distort.
[[nodiscard]] bool Measure(Contestants& contestants, MarkedHost& marked, int repetitions)
{
    for (const Contestant& contestant : contestants)
    {
        if (RunOnceMs(contestant.Path) < 0)
            return false;
    }
    MarkedHost warming = marked;
    if (!RunMarkedHost(warming))
        return false;
    for (int i = 0; i < repetitions; ++i)
    {
        for (Contestant& contestant : contestants)
        {
            contestant.Times.push_back(RunOnceMs(contestant.Path));
            if (contestant.Times.back() < 0)
                return false;
        }
        if (!RunMarkedHost(marked))
            return false;
    }
    return true;
}

// Prints each contestant's median, least and most time, both ratios and the host's own share.
void PrintResults(const Contestants& contestants, int repetitions)
{
    wprintf(L"start-up, %d runs each in turn, component returning at once\n", repetitions);
    std::vector<double> medians(contestants.size());
    for (size_t i = 0; i < contestants.size(); ++i)
    {
        const std::vector<double>& times = contestants[i].Times;
        medians[i] = Median(times);
        wprintf(L"  %-36ls median %8.1f ms  (min %.1f, max %.1f)\n", contestants[i].Label, medians[i],
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    const double host = medians[0], floor = medians[1], minimal = medians[2];
    wprintf(L"  ratio host / platform floor %6.2f     ratio host / minimal %6.2f\n", host / floor,
            host / minimal);
    wprintf(L"  the host's own work         %6.1f ms per start (%.0f%% of its start)\n", host - floor,
            100.0 * (host - floor) / host);
    if (medians.size() > 3)
        wprintf(L"  ratio baseline / platform floor %6.2f     ratio host / baseline %6.2f\n",
                medians[3] / floor, host / medians[3]);
}

// Prints the median and quartiles of each step of the marked host's start, a nested step below its parent.
void PrintTimeline(const MarkedHost& marked)
{
    wprintf(L"where the host's own work goes: %ls, median %.1f ms a start\n", MarkedHostFile,
            Median(marked.Times));
    wprintf(L"  %-30ls %8ls   %ls\n", L"step", L"median", L"quartiles");
    for (size_t i = 0; i < marked.Names.size(); ++i)
    {
        const std::vector<double>& times = marked.StepTimes[i];
        const std::string name = (marked.Parents[i] == "-" ? "" : "  ") + marked.Names[i];
        wprintf(L"  %-30hs %8.1f   %.1f - %.1f ms\n", name.c_str(), Median(times),
                RevuvIrez::Quantile(times, 0.25), RevuvIrez::Quantile(times, 0.75));
    }
}

// Removes the yardsticks' and the marked host's copies and its timeline from the hall.
void RemoveFromHall(const Contestants& contestants, const MarkedHost& marked)
{
    IgnoreResult(DeleteFileW(marked.Path.c_str()));
    IgnoreResult(DeleteFileW(marked.TimelineFile.c_str()));
    for (const Contestant& contestant : contestants)
    {
        // A copy left behind costs nothing: the next run replaces it.
        if (contestant.Yardstick)
            IgnoreResult(DeleteFileW(contestant.Path.c_str()));
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring hall;
    int repetitions = 0;
    std::wstring baselineHall;
    if (!ReadArguments(argc, argv, hall, repetitions, baselineHall))
        return 2;
    Contestants contestants = {
        {L"RevuvIrezHall.exe", L"RevuvIrezHall.exe (whole host)", false, {}, {}},
        {L"PlatformFloor.exe", L"PlatformFloor.exe (platform floor)", true, {}, {}},
        {L"MinimalHost.exe", L"MinimalHost.exe (fabrik2 only)", true, {}, {}},
    };
    if (!baselineHall.empty())
        contestants.push_back({L"RevuvIrezHall.exe",
                               L"baseline RevuvIrezHall.exe",
                               false,
                               baselineHall + L"\\RevuvIrezHall.exe",
                               {}});
    MarkedHost marked;
    if (!PlaceInHall(contestants, marked, hall) || !SetStandInEnvironment())
        return 2;
    if (!Measure(contestants, marked, repetitions))
        return 1;
    PrintResults(contestants, repetitions);
    PrintTimeline(marked);
    RemoveFromHall(contestants, marked);
    return 0;
}
