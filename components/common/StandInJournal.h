// What the stand-in components share: a journal of the calls they receive, and the switches that make
// them fail. Both are set through the environment of the process that loads them:
//   REVUVIREZ_JOURNAL      file that every call is appended to, one UTF-8 line per call
//   REVUVIREZ_STANDIN      switches separated by ';', for example "GetFactory=null;Init=0"
// Without them the stand-ins behave as working components and write nothing.
//
// Everything here is called from the components' entry points, so nothing here throws: a text that
// cannot be allocated reads as empty, and a journal line that cannot be written is dropped.
#pragma once

#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace StandIn
{

// The value of an environment variable, or empty text.
inline std::wstring Environment(const wchar_t* name) noexcept
{
    return RevuvIrez::NoThrow(std::wstring(), [name] {
        wchar_t value[2048] = {};
        const DWORD length = GetEnvironmentVariableW(name, value, 2048);
        return length > 0 && length < 2048 ? std::wstring(value) : std::wstring();
    });
}

// True when the switch list names this switch exactly.
[[nodiscard]] inline bool Switch(const wchar_t* name) noexcept
{
    return RevuvIrez::NoThrow(false, [name] {
        const std::wstring list = L";" + Environment(L"REVUVIREZ_STANDIN") + L";";
        return list.find(L";" + std::wstring(name) + L";") != std::wstring::npos;
    });
}

// Appends one formatted line (wide format, %ls for wide texts) to the journal.
inline void Journal(const wchar_t* format, ...) noexcept
{
    const std::wstring path = Environment(L"REVUVIREZ_JOURNAL");
    if (path.empty())
        return;
    // A longer line is cut at 4,094 characters, which leaves room for its LF; the result of the
    // formatting tells only whether it was cut.
    wchar_t line[4096] = {};
    va_list args;
    va_start(args, format);
    RevuvIrez::IgnoreResult(_vsnwprintf_s(line, 4095, _TRUNCATE, format, args));
    va_end(args);
    RevuvIrez::IgnoreResult(wcscat_s(line, 4096, L"\n")); // always fits, see above

    char utf8[16384] = {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (bytes <= 1)
        return;
    // Opened for each line with full sharing, so several processes and modules append in turn.
    const RevuvIrez::UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    // A journal line that cannot be written is missing from the journal, which the test reading it sees.
    RevuvIrez::IgnoreResult(WriteFile(file.get(), utf8, static_cast<DWORD>(bytes - 1), &written, nullptr));
}

// The full path of the module that holds this code, or empty text.
inline std::wstring OwnModulePath() noexcept
{
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModulePath), &self) ||
        GetModuleFileNameW(self, path, MAX_PATH) == 0)
        return std::wstring();
    return RevuvIrez::NoThrow(std::wstring(), [&path] { return std::wstring(path); });
}

// The directory of the module that holds this code, with a trailing backslash.
inline std::wstring OwnModuleDir() noexcept
{
    return RevuvIrez::NoThrow(std::wstring(), [] {
        const std::wstring path = OwnModulePath();
        const size_t slash = path.rfind(L'\\');
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    });
}

// The file name of the module that holds this code, without its folder and its ".dll".
inline std::wstring OwnModuleName() noexcept
{
    return RevuvIrez::NoThrow(std::wstring(), [] {
        std::wstring name = OwnModulePath();
        name.erase(0, name.find_last_of(L"\\/") + 1);
        const size_t dot = name.rfind(L'.');
        return dot == std::wstring::npos ? name : name.substr(0, dot);
    });
}

} // namespace StandIn
