// Starts an installed hall and shows what it does: every debugger line of the host as it arrives,
// then its exit code.
//
//   HallDemo.exe HALL_DIR [ARGUMENTS...]
//
// ARGUMENTS are handed to RevuvIrezHall.exe as its command line, unchanged.
#include "tools/debugview/DebugOutputReader.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace
{

// The command line after the program name and the hall folder, exactly as given.
std::wstring ArgumentsAfterHallDir()
{
    const wchar_t* text = GetCommandLineW();
    for (int skip = 0; skip < 2; ++skip)
    {
        bool quoted = false;
        while (*text != L'\0' && (quoted || (*text != L' ' && *text != L'\t')))
        {
            if (*text == L'"')
                quoted = !quoted;
            ++text;
        }
        while (*text == L' ' || *text == L'\t')
            ++text;
    }
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        fwprintf(stderr, L"usage: HallDemo HALL_DIR [ARGUMENTS...]\n");
        return 2;
    }
    const std::wstring host = std::wstring(argv[1]) + L"\\RevuvIrezHall.exe";
    std::wstring commandLine = L"\"" + host + L"\" " + ArgumentsAfterHallDir();

    std::atomic<DWORD> hostId{0};
    RevuvIrez::DebugOutputReader reader;
    if (!reader.Start([&](DWORD processId, const std::string& text) {
            if (processId == hostId.load())
                printf("[debugger] %s\n", text.c_str());
            fflush(stdout);
        }))
    {
        fwprintf(stderr, L"HallDemo: cannot read the debugger output (another reader runs?), error %lu\n",
                 GetLastError());
        return 2;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Started suspended so that its id is known before it sends its first line.
    if (!CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process))
    {
        fwprintf(stderr, L"HallDemo: cannot start %ls, error %lu\n", host.c_str(), GetLastError());
        return 2;
    }
    hostId = process.dwProcessId;
    wprintf(L"HallDemo: started %ls (process %lu)\n", host.c_str(), process.dwProcessId);
    fflush(stdout);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    reader.Sync();
    reader.Stop();

    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    wprintf(L"HallDemo: the hall ended with exit code %lu\n", exitCode);
    return 0;
}
