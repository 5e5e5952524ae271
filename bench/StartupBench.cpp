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
#include "Median.h"
#include "util/IgnoreResult.h"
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

// Gives each contestant its path in the hall and copies the yardsticks there; false when one cannot be
// copied.
[[nodiscard]] bool PlaceInHall(Contestants& contestants, const std::wstring& hall)
{
    const std::wstring benchDir = BenchDir();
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

// Runs the contestants in turn, one round to warm the file cache for all and then repetitions
// rounds that are timed; false when a run fails, which ends the measurement that its time of -1 would
// only distort.
[[nodiscard]] bool Measure(Contestants& contestants, int repetitions)
{
    for (const Contestant& contestant : contestants)
    {
        if (RunOnceMs(contestant.Path) < 0)
            return false;
    }
    for (int i = 0; i < repetitions; ++i)
    {
        for (Contestant& contestant : contestants)
        {
            contestant.Times.push_back(RunOnceMs(contestant.Path));
            if (contestant.Times.back() < 0)
                return false;
        }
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

// Removes the yardsticks' copies from the hall.
void RemoveFromHall(const Contestants& contestants)
{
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
    if (!PlaceInHall(contestants, hall) || !SetStandInEnvironment())
        return 2;
    if (!Measure(contestants, repetitions))
        return 1;
    PrintResults(contestants, repetitions);
    RemoveFromHall(contestants);
    return 0;
}
