#include "Processes.h"

#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <vector>

namespace TestHarness
{

using RevuvIrez::UniqueHandle;

namespace
{
// The current environment with the options' variables set or removed, as a sorted block.
std::vector<wchar_t> BuildEnvironment(const std::map<std::wstring, std::wstring>& overrides)
{
    auto upper = [](std::wstring text) {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(towupper(c));
        return text;
    };
    std::map<std::wstring, std::wstring> variables; // upper-cased name -> "Name=value"
    if (wchar_t* block = GetEnvironmentStringsW())
    {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1)
        {
            const std::wstring text(entry);
            const size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[upper(text.substr(0, equals))] = text;
        }
        (void)FreeEnvironmentStringsW(block); // fails only for a block it did not give
    }
    for (const auto& [name, value] : overrides)
    {
        if (value.empty())
            variables.erase(upper(name));
        else
            variables[upper(name)] = name + L"=" + value;
    }
    std::vector<wchar_t> result;
    for (const auto& entry : variables)
    {
        result.insert(result.end(), entry.second.begin(), entry.second.end());
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}

// A file the child inherits as a standard handle, or none when path is empty.
UniqueHandle InheritableOutput(const std::wstring& path)
{
    if (path.empty())
        return UniqueHandle();
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        ADD_FAILURE() << "cannot create " << Narrow(path) << " for a child's output: error "
                      << GetLastError();
    return file;
}
} // namespace

Process::Process(const std::wstring& program, const ProcessOptions& options)
{
    std::wstring commandLine =
        options.RawCommandLine
            ? options.Arguments
            : L"\"" + program + L"\"" + (options.Arguments.empty() ? L"" : L" " + options.Arguments);
    std::vector<wchar_t> environment = BuildEnvironment(options.Environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // Closed here once the child has its copies.
    const UniqueHandle output = InheritableOutput(options.StandardOutput);
    const UniqueHandle error = InheritableOutput(options.StandardError);
    const bool redirected = !options.StandardOutput.empty() || !options.StandardError.empty();
    if (redirected)
    {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = error.get();
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, /* bInheritHandles */ redirected,
                        CREATE_UNICODE_ENVIRONMENT | (redirected ? CREATE_NO_WINDOW : 0), environment.data(),
                        options.WorkingDir.empty() ? nullptr : options.WorkingDir.c_str(), &startup, &info))
    {
        const DWORD lastError = GetLastError();
        ADD_FAILURE() << "cannot start " << Narrow(program) << ": error " << lastError;
        return;
    }
    ProcessHandle.reset(info.hProcess);
    ThreadHandle.reset(info.hThread);
    ProcessId = info.dwProcessId;
}

Process::~Process()
{
    if (Started() && WaitForSingleObject(ProcessHandle.get(), 0) == WAIT_TIMEOUT)
        Kill();
}

bool Process::Wait(DWORD timeoutMs) noexcept
{
    return Started() && WaitForSingleObject(ProcessHandle.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD Process::ExitCode() const noexcept
{
    DWORD code = STILL_ACTIVE;
    if (Started() && !GetExitCodeProcess(ProcessHandle.get(), &code))
        code = STILL_ACTIVE;
    return code;
}

void Process::Kill() noexcept
{
    if (!Started())
        return;
    // A process that has ended already refuses to be terminated; the wait below tells either way.
    (void)TerminateProcess(ProcessHandle.get(), 99);
    (void)WaitForSingleObject(ProcessHandle.get(), 10000);
}

DWORD RunToEnd(const std::wstring& program, const ProcessOptions& options, DWORD* processId, DWORD timeoutMs)
{
    Process process(program, options);
    if (processId != nullptr)
        *processId = process.Id();
    if (!process.Started())
        return static_cast<DWORD>(-1);
    if (!process.Wait(timeoutMs))
    {
        ADD_FAILURE() << Narrow(program) << " did not end within " << timeoutMs << " ms";
        process.Kill();
    }
    return process.ExitCode();
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done())
    {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

std::vector<MODULEENTRY32W> ModuleSnapshot()
{
    std::vector<MODULEENTRY32W> modules;
    const RevuvIrez::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
    EXPECT_TRUE(snapshot) << "no module snapshot: error " << GetLastError();
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry); // 1064 in the 32-bit headers
    for (BOOL more = snapshot && Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry))
        modules.push_back(entry);
    return modules;
}

std::vector<PROCESSENTRY32W> ProcessSnapshot()
{
    std::vector<PROCESSENTRY32W> processes;
    const RevuvIrez::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    EXPECT_TRUE(snapshot) << "no process snapshot: error " << GetLastError();
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry); // 556 in the 32-bit headers
    for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        processes.push_back(entry);
    return processes;
}

} // namespace TestHarness
