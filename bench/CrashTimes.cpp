// The crash report's times: one or more installed halls made to fault with a read of address 0 in the
// start-up component's Run, in alternating rounds, each run timed from the fault to its summary on disk
// and from the fault to the end of the process.
//
//   CrashTimes.exe ROUNDS HALL_DIR...
//
// The three moments come from the platform, not from the host:
// - the fault: the last-write time of the stand-ins' journal, whose last line the stand-in appends just
//   before it faults (a run whose journal ends in another line is not counted);
// - the summary on disk: the last-write time of the report's .txt, which the writer writes in one call;
// - the end: the exit time of the process (GetProcessTimes).
// Every run has a report folder of its own below a fresh LOCALAPPDATA. The first round warms the file
// cache and is not counted. Prints each hall's medians, least and most, and each median as a ratio to
// the first hall's.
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
using RevuvIrez::UniqueFindHandle;
using RevuvIrez::UniqueHandle;

namespace
{

constexpr DWORD RunLimitMs = 60000; // a run still going then is ended and fails the measurement
constexpr char FaultLine[] = "Kickoff Fault read";

// One hall and its times in ms.
struct Hall
{
    std::wstring Dir;
    std::vector<double> ToSummary;
    std::vector<double> ToEnd;
};

double MsBetween(const FILETIME& from, const FILETIME& to)
{
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    return static_cast<double>(ticks(to) - ticks(from)) / 10000.0;
}

// The last-write time of the first file that pattern finds; false when there is none.
[[nodiscard]] bool LastWriteOf(const std::wstring& pattern, FILETIME& lastWrite)
{
    WIN32_FIND_DATAW found = {};
    const UniqueFindHandle search(FindFirstFileW(pattern.c_str(), &found));
    if (!search)
        return false;
    lastWrite = found.ftLastWriteTime;
    return true;
}

// Whether the file's last line is line.
[[nodiscard]] bool EndsWithLine(const std::wstring& path, const char* line)
{
    const UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    char text[65536] = {};
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), text, sizeof text - 1, &read, nullptr))
        return false;
    std::string all(text, read);
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r'))
        all.pop_back();
    const size_t start = all.rfind('\n');
    return all.substr(start == std::string::npos ? 0 : start + 1) == line;
}

// This process's environment with the variables in set replaced or added, as CreateProcessW takes it.
std::vector<wchar_t> EnvironmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& set)
{
    std::vector<wchar_t> block;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1)
    {
        const std::wstring text = entry;
        const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& variable) {
            return _wcsnicmp(text.c_str(), (variable.first + L"=").c_str(), variable.first.size() + 1) == 0;
        });
        if (!replaced)
            block.insert(block.end(), text.c_str(), text.c_str() + text.size() + 1);
    }
    IgnoreResult(FreeEnvironmentStringsW(own));
    for (const auto& variable : set)
    {
        const std::wstring text = variable.first + L"=" + variable.second;
        block.insert(block.end(), text.c_str(), text.c_str() + text.size() + 1);
    }
    block.push_back(L'\0');
    return block;
}

// Removes the folder of one run and everything in it.
void RemoveRunFolder(const std::wstring& dir)
{
    WIN32_FIND_DATAW found = {};
    const UniqueFindHandle search(FindFirstFileW((dir + L"\\*").c_str(), &found));
    if (search)
    {
        do
        {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveRunFolder(path);
            else
                IgnoreResult(DeleteFileW(path.c_str()));
        } while (FindNextFileW(search.get(), &found));
    }
    IgnoreResult(RemoveDirectoryW(dir.c_str()));
}

// Runs the hall once with the fault in work; false, with the reason on the standard error, when the run
// gives no times.
[[nodiscard]] bool RunOnce(Hall& hall, const std::wstring& work, bool counted)
{
    RemoveRunFolder(work);
    IgnoreResult(CreateDirectoryW(work.c_str(), nullptr));
    const std::wstring journal = work + L"\\journal.txt";
    std::vector<wchar_t> environment = EnvironmentWith({
        {L"LOCALAPPDATA", work},
        {L"APPDATA", work},
        {L"REVUVIREZ_JOURNAL", journal},
        {L"REVUVIREZ_KICKOFF_FAULT", L"read"},
    });
    const std::wstring program = hall.Dir + L"\\RevuvIrezHall.exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), hall.Dir.c_str(), &startup, &process))
    {
        fwprintf(stderr, L"CrashTimes: cannot start %ls, error %lu\n", program.c_str(), GetLastError());
        return false;
    }
    const UniqueHandle child(process.hProcess);
    const UniqueHandle childThread(process.hThread);
    if (WaitForSingleObject(child.get(), RunLimitMs) != WAIT_OBJECT_0)
    {
        IgnoreResult(TerminateProcess(child.get(), 99));
        IgnoreResult(WaitForSingleObject(child.get(), 10000));
        fwprintf(stderr, L"CrashTimes: %ls still ran after %lu ms\n", program.c_str(), RunLimitMs);
        return false;
    }
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    FILETIME fault = {}, summary = {};
    if (!GetProcessTimes(child.get(), &created, &exited, &kernel, &user) || !LastWriteOf(journal, fault) ||
        !LastWriteOf(work + L"\\Brannick\\RevuvIrez\\Crashes\\*_RevuvIrezHall.txt", summary))
    {
        fwprintf(stderr, L"CrashTimes: a run of %ls left no journal, no summary or no exit time\n",
                 program.c_str());
        return false;
    }
    if (!EndsWithLine(journal, FaultLine))
    {
        fwprintf(stderr, L"CrashTimes: the journal of a run of %ls does not end with the fault\n",
                 program.c_str());
        return false;
    }
    if (counted)
    {
        hall.ToSummary.push_back(MsBetween(fault, summary));
        hall.ToEnd.push_back(MsBetween(fault, exited));
    }
    return true;
}

void PrintLine(const wchar_t* label, const std::vector<double>& times, double first)
{
    const double median = Median(times);
    wprintf(L"    %-22ls median %7.1f ms  (min %.1f, max %.1f)  x%.2f\n", label, median,
            *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
            median / first);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int rounds = argc > 2 ? _wtoi(argv[1]) : 0;
    if (rounds < 1)
    {
        fwprintf(stderr, L"usage: CrashTimes ROUNDS HALL_DIR...\n");
        return 2;
    }
    std::vector<Hall> halls;
    for (int i = 2; i < argc; ++i)
        halls.push_back({argv[i], {}, {}});
    wchar_t temp[MAX_PATH] = {};
    IgnoreResult(GetTempPathW(MAX_PATH, temp));
    const std::wstring work = std::wstring(temp) + L"CrashTimes-" + std::to_wstring(GetCurrentProcessId());
    for (int round = 0; round <= rounds; ++round)
    {
        for (Hall& hall : halls)
        {
            if (!RunOnce(hall, work, round > 0))
                return 1;
        }
    }
    RemoveRunFolder(work);
    wprintf(L"a read fault in the start-up component's Run, %d runs of each hall in turn\n", rounds);
    for (const Hall& hall : halls)
    {
        wprintf(L"  %ls\n", hall.Dir.c_str());
        PrintLine(L"fault to summary", hall.ToSummary, Median(halls[0].ToSummary));
        PrintLine(L"fault to process end", hall.ToEnd, Median(halls[0].ToEnd));
    }
    return 0;
}
