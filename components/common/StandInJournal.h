// What the stand-in components share: a journal of the calls they receive, and the switches that make
// them fail. Both are set through the environment of the process that loads them:
//   REVUVIREZ_JOURNAL      file that every call is appended to, one UTF-8 line per call
//   REVUVIREZ_STANDIN      switches separated by ';', for example "GetFactory=null;Init=0"
// Without them the stand-ins behave as working components and write nothing.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace StandIn
{

// The value of an environment variable, or empty text.
inline std::wstring Environment(const wchar_t* name)
{
    wchar_t value[2048] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value) : std::wstring();
}

// True when the switch list names this switch exactly.
inline bool Switch(const wchar_t* name)
{
    const std::wstring list = L";" + Environment(L"REVUVIREZ_STANDIN") + L";";
    return list.find(L";" + std::wstring(name) + L";") != std::wstring::npos;
}

// Appends one formatted line (wide format, %ls for wide texts) to the journal.
inline void Journal(const wchar_t* format, ...)
{
    const std::wstring path = Environment(L"REVUVIREZ_JOURNAL");
    if (path.empty())
        return;
    wchar_t line[4096] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 4095, format, args);
    va_end(args);
    wcscat_s(line, 4096, L"\n");

    char utf8[16384] = {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (bytes <= 1)
        return;
    // Opened for each line with full sharing, so several processes and modules append in turn.
    HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(bytes - 1), &written, nullptr);
    CloseHandle(file);
}

// The directory of the module that holds this code, with a trailing backslash.
inline std::wstring OwnModuleDir()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModuleDir), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring dir(path);
    const size_t slash = dir.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

// The file name of the module that holds this code, without its folder and its ".dll".
inline std::wstring OwnModuleName()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModuleName), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name(path);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

} // namespace StandIn
