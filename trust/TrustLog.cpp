#include "TrustLog.h"

#include "util/IgnoreResult.h"
#include "util/ModuleFileName.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h"
#include "util/UniqueHandle.h"

#include <windows.h> // ExpandEnvironmentStringsW, WideCharToMultiByte

#include <cwchar>
#include <ctime>
#include <string>

namespace RevuvIrez
{

namespace
{
constexpr wchar_t TimeFormat[] = L"%Y-%m-%d %H:%M:%S";

// Process-wide, filled at the first successful attempt and kept until exit.
std::wstring& TrustLogPath()
{
    static std::wstring path;
    return path;
}

std::wstring& TrustLogModulePath()
{
    static std::wstring path;
    return path;
}

// The ANSI code page of the user's default locale: the one a stream imbued with the user's locale
// writes in. mingw's libstdc++ has no named locales, so it is asked of the system directly.
UINT UserAnsiCodePage() noexcept
{
    DWORD codePage = 0;
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof(codePage) / sizeof(wchar_t)) == 0 ||
        codePage == 0)
    {
        return CP_ACP;
    }
    return codePage;
}

// The local time as the log writes it; empty when it cannot be had. Throws std::bad_alloc.
std::wstring LocalTimeText()
{
    const __time64_t now = _time64(nullptr);
    tm local = {};
    if (_localtime64_s(&local, &now) != 0)
        return std::wstring();
    // The time has 19 characters; should it not fit after all, the zeroed buffer gives the empty text,
    // so the count is not needed.
    wchar_t text[PathCapacity] = {};
    IgnoreResult(wcsftime(text, PathCapacity, TimeFormat, &local));
    return text;
}

// Appends line and CR LF to the file at path in the user's ANSI code page. Throws std::bad_alloc, and
// only before the file is opened: a line that runs out of memory is not written at all.
void AppendLine(const std::wstring& path, const std::wstring& line)
{
    const UINT codePage = UserAnsiCodePage();
    // Characters the code page lacks become its default character, as a locale's conversion does.
    const int bytes = WideCharToMultiByte(codePage, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string encoded(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    // The second conversion fills the size the first one measured, so its count is not examined; should
    // it fail, the line carries that many null bytes.
    if (bytes > 0)
        IgnoreResult(WideCharToMultiByte(codePage, 0, line.data(), static_cast<int>(line.size()), &encoded[0],
                                         bytes, nullptr, nullptr));
    encoded += "\r\n";

    // OPEN_ALWAYS creates the file but never its folder.
    UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    // A line that cannot be written is dropped silently.
    DWORD written = 0;
    IgnoreResult(
        WriteFile(file.get(), encoded.data(), static_cast<DWORD>(encoded.size()), &written, nullptr));
}
} // namespace

int ExpandPathVariables(const wchar_t* pathTemplate, wchar_t* buffer, int capacity) noexcept
{
    if (pathTemplate == nullptr || buffer == nullptr || capacity <= 0)
        return 0;
    const DWORD needed = ExpandEnvironmentStringsW(pathTemplate, buffer, static_cast<DWORD>(capacity));
    // A result longer than the buffer leaves the buffer without the expansion; that is a failure, not an
    // empty path.
    if (needed == 0 || needed > static_cast<DWORD>(capacity))
    {
        buffer[0] = L'\0';
        return 0;
    }
    return _wcsnicmp(buffer, pathTemplate, wcslen(pathTemplate)) != 0 ? 1 : 0;
}

void WriteTrustLog(const wchar_t* message) noexcept
{
    // Out of memory: the line is dropped like any other that cannot be written.
    IgnoreResult(NoThrow([&] {
        std::wstring& logPath = TrustLogPath();
        if (logPath.empty())
        {
            wchar_t expanded[PathCapacity] = {};
            if (ExpandPathVariables(TrustLogTemplate, expanded, PathCapacity))
                logPath = expanded;
            if (logPath.empty())
                return;
        }
        std::wstring& modulePath = TrustLogModulePath();
        if (modulePath.empty())
        {
            // A name cut to 259 characters is logged as it is; a missing one stays empty and is asked
            // for again with the next line.
            wchar_t path[PathCapacity] = {};
            IgnoreResult(ReadModuleFileName(GetModuleHandleW(nullptr), path, PathCapacity));
            modulePath = path;
        }
        AppendLine(logPath,
                   modulePath + L" " + LocalTimeText() + L" " + (message != nullptr ? message : L""));
    }));
}

void TraceTrustStep(const wchar_t* prefix, const wchar_t* message, int traceFlag) noexcept
{
    if (traceFlag != 1)
        return;
    IgnoreResult(NoThrow([&] {
        OutputDebugStringW(
            (std::wstring(prefix != nullptr ? prefix : L"") + (message != nullptr ? message : L"")).c_str());
    }));
}

} // namespace RevuvIrez
