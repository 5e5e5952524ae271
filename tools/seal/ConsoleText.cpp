#include "ConsoleText.h"

#include <windows.h>

#include <new>
#include <string>

namespace RevuvIrez
{

namespace
{
// wprintf would convert through the C locale and lose every non-ASCII character of a path, so text
// goes to a console through WriteConsoleW and anywhere else as UTF-8.
void WriteLine(DWORD stream, const wchar_t* prefix, const std::wstring& text) noexcept
{
    try
    {
        const std::wstring line = prefix + text + L"\r\n";
        HANDLE handle = GetStdHandle(stream);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return;
        DWORD mode = 0;
        DWORD written = 0;
        if (GetConsoleMode(handle, &mode))
        {
            // A tool has nowhere left to report that its own output failed.
            (void)WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            return;
        }
        const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                               nullptr, 0, nullptr, nullptr);
        if (length <= 0)
            return;
        std::string utf8(static_cast<size_t>(length), '\0');
        if (WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &utf8[0], length,
                                nullptr, nullptr) != length)
            return;
        (void)WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr); // as above
    }
    catch (const std::bad_alloc&)
    {
    }
}
} // namespace

void PrintLine(const std::wstring& text) noexcept
{
    WriteLine(STD_OUTPUT_HANDLE, L"", text);
}

void PrintError(const std::wstring& text) noexcept
{
    WriteLine(STD_ERROR_HANDLE, L"RevuvIrezSeal: ", text);
}

} // namespace RevuvIrez
