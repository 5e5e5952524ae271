// Start-up comparison: the whole host on an installed hall (trust checks against its sealed manifests,
// logging set-up, the configuration monitor, a start-up component that returns at once, the framework
// teardown) against MinimalHost.exe, which only loads fabrik2.dll and runs the same component.
//
//   StartupBench.exe HALL_DIR [REPETITIONS]
//
// MinimalHost.exe is taken from beside this program and copied into HALL_DIR. The two programs run
// alternately, each measured from CreateProcess to the end of the process; the medians and their ratio
// are printed.
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        fwprintf(stderr, L"usage: StartupBench HALL_DIR [REPETITIONS]\n");
        return 2;
    }
    const std::wstring hall = argv[1];
    const int repetitions = argc > 2 ? _wtoi(argv[2]) : 30;
    if (repetitions < 1)
    {
        fwprintf(stderr, L"StartupBench: REPETITIONS must be a whole number from 1\n");
        return 2;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring minimal(self);
    minimal = minimal.substr(0, minimal.rfind(L'\\') + 1) + L"MinimalHost.exe";
    const std::wstring minimalInHall = hall + L"\\MinimalHost.exe";
    if (!CopyFileW(minimal.c_str(), minimalInHall.c_str(), FALSE))
    {
        fwprintf(stderr, L"StartupBench: cannot copy %ls into the hall, error %lu\n", minimal.c_str(),
                 GetLastError());
        return 2;
    }
    // The component returns from Run at once; nothing else of the stand-ins changes. (Removing a
    // variable that is not set fails, which is as good.)
    if (!SetEnvironmentVariableW(L"REVUVIREZ_STANDIN", L"Run=return"))
    {
        fwprintf(stderr, L"StartupBench: cannot set REVUVIREZ_STANDIN, error %lu\n", GetLastError());
        return 2;
    }
    (void)SetEnvironmentVariableW(L"REVUVIREZ_JOURNAL", nullptr);

    const std::wstring host = hall + L"\\RevuvIrezHall.exe";
    // The first runs warm the file cache for both. A run that fails ends the measurement, which its
    // time of -1 would only distort.
    if (RunOnceMs(host) < 0 || RunOnceMs(minimalInHall) < 0)
        return 1;
    std::vector<double> hostTimes, minimalTimes;
    for (int i = 0; i < repetitions; ++i)
    {
        hostTimes.push_back(RunOnceMs(host));
        minimalTimes.push_back(RunOnceMs(minimalInHall));
        if (hostTimes.back() < 0 || minimalTimes.back() < 0)
            return 1;
    }
    const double hostMedian = Median(hostTimes);
    const double minimalMedian = Median(minimalTimes);
    wprintf(L"start-up, %d runs each, component returning at once\n", repetitions);
    wprintf(L"  RevuvIrezHall.exe (whole host)   median %8.1f ms  (min %.1f, max %.1f)\n", hostMedian,
            *std::min_element(hostTimes.begin(), hostTimes.end()),
            *std::max_element(hostTimes.begin(), hostTimes.end()));
    wprintf(L"  MinimalHost.exe (fabrik2 only)   median %8.1f ms  (min %.1f, max %.1f)\n", minimalMedian,
            *std::min_element(minimalTimes.begin(), minimalTimes.end()),
            *std::max_element(minimalTimes.begin(), minimalTimes.end()));
    wprintf(L"  ratio host / minimal             %8.2f\n", hostMedian / minimalMedian);
    wprintf(L"  the host's own work              %8.1f ms per start (%.0f%% of its start)\n",
            hostMedian - minimalMedian, 100.0 * (hostMedian - minimalMedian) / hostMedian);
    (void)DeleteFileW(minimalInHall.c_str()); // a copy left behind costs nothing: the next run replaces it
    return 0;
}
