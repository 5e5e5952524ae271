// Child processes for tests: started with an environment of their own, waited for, ended.
#pragma once

#include "util/UniqueHandle.h"

#include <windows.h>
#include <tlhelp32.h> // MODULEENTRY32W, PROCESSENTRY32W

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TestHarness
{

// How a child process is started.
struct ProcessOptions
{
    std::wstring Arguments;      // appended to the quoted program path with one blank
    bool RawCommandLine = false; // Arguments is the whole command line
    // Variables set in the child's environment, beside the test's own; an empty value removes one.
    std::map<std::wstring, std::wstring> Environment;
    std::wstring WorkingDir;     // the child's current folder; empty for the test's own
    std::wstring StandardOutput; // a file created anew for the child's standard output, when given
    std::wstring StandardError;  // a file created anew for the child's standard error, when given
};

// A child process, killed when the object goes while it still runs.
class Process
{
public:
    // Starts program; a failure to start fails the test and leaves Started() false.
    Process(const std::wstring& program, const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Whether the process was started.
    [[nodiscard]] bool Started() const noexcept { return static_cast<bool>(ProcessHandle); }
    // Its process id, or 0 when it was not started.
    DWORD Id() const noexcept { return ProcessId; }
    // Waits for the end; false on time-out (or when it was not started).
    [[nodiscard]] bool Wait(DWORD timeoutMs) noexcept;
    // The exit code, or STILL_ACTIVE.
    DWORD ExitCode() const noexcept;
    // Terminates the process with exit code 99 and waits up to 10 s for its end.
    void Kill() noexcept;

private:
    RevuvIrez::UniqueHandle ProcessHandle;
    RevuvIrez::UniqueHandle ThreadHandle;
    DWORD ProcessId = 0;
};

// Starts a program, waits for it (failing the test on time-out, after killing it) and gives its exit
// code; -1 when it could not be started.
[[nodiscard]] DWORD RunToEnd(const std::wstring& program, const ProcessOptions& options,
                             DWORD* processId = nullptr, DWORD timeoutMs = 60000);

// Polls done() every 20 ms until it holds; false on time-out.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 15000);

// The modules of this process as a fresh module snapshot lists them, in its order; fails the test (and
// gives none) when no snapshot can be taken.
std::vector<MODULEENTRY32W> ModuleSnapshot();

// The running processes as a fresh process snapshot lists them, in its order; fails the test (and gives
// none) when no snapshot can be taken.
std::vector<PROCESSENTRY32W> ProcessSnapshot();

} // namespace TestHarness
