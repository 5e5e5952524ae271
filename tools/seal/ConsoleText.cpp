#include "ConsoleText.h"

#include "JsonText.h"
#include "SealCommands.h" // SealJsonSchema
#include "ShownText.h"

#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/Utf8Conversion.h"

#include <windows.h>

#include <iterator> // std::size
#include <new>
#include <string>

namespace RevuvIrez
{

namespace
{
// The progress line on the console, if one is shown: other text clears it first and has it shown anew.
ConsoleProgress* ActiveProgress = nullptr;

// With --format json: whether the first line is out, and the first error printed, for the error object
// an unusable run ends with.
bool Json = false;
bool JsonStarted = false;
std::wstring FirstError;
size_t Warnings = 0;

constexpr wchar_t WarningPrefix[] = L"warning: ";

// Whether handle is a console. The system is asked once for each standard handle and the answer kept:
// under Wine each asking is a call to its server, and a run that prints a line for each of a thousand
// files would ask a thousand times. Only the main thread prints.
bool IsConsole(HANDLE handle) noexcept
{
    struct Known
    {
        HANDLE Handle = nullptr;
        bool Console = false;
    };
    static Known known[2];
    for (Known& entry : known)
    {
        if (entry.Handle == handle)
            return entry.Console;
    }
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode) != FALSE;
    // The older answer makes room: a handle the tool set anew is asked again.
    known[1] = known[0];
    known[0] = {handle, console};
    return console;
}

// wprintf would convert through the C locale and lose every non-ASCII character of a path, so text
// goes to a console through WriteConsoleW and anywhere else as UTF-8.
void WriteLine(DWORD stream, const wchar_t* prefix, const std::wstring& text) noexcept
{
    IgnoreResult(NoThrow([&] {
        const std::wstring line = prefix + text + L"\r\n";
        HANDLE handle = GetStdHandle(stream);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        if (IsConsole(handle))
        {
            if (ActiveProgress != nullptr)
                ActiveProgress->Clear();
            // A tool has nowhere left to report that its own output failed.
            IgnoreResult(
                WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
            if (ActiveProgress != nullptr)
                ActiveProgress->Show(/* force */ true);
            return;
        }
        const std::string utf8 = ToUtf8(line);
        if (utf8.empty()) // the line is never empty: the system could not convert it
            return;
        IgnoreResult(
            WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)); // as above
    }));
}
} // namespace

void PrintLine(const std::wstring& text) noexcept
{
    WriteLine(STD_OUTPUT_HANDLE, L"", text);
}

void PrintError(const std::wstring& text) noexcept
{
    if (text.compare(0, std::size(WarningPrefix) - 1, WarningPrefix) == 0)
    {
        IgnoreResult(NoThrow([&] { PrintWarning(text.substr(std::size(WarningPrefix) - 1)); }));
        return;
    }
    // Every message may hold a path or a value given to the tool: escaped whole, none can forge a line.
    IgnoreResult(NoThrow([&] { WriteLine(STD_ERROR_HANDLE, L"RevuvIrezSeal: ", ShownText(text)); }));
    IgnoreResult(NoThrow([&] {
        if (Json && FirstError.empty())
            FirstError = text;
    }));
}

void PrintWarning(const std::wstring& text, const std::wstring& json) noexcept
{
    ++Warnings;
    IgnoreResult(NoThrow([&] {
        WriteLine(STD_ERROR_HANDLE, L"RevuvIrezSeal: ", ShownText(WarningPrefix + text));
        if (!Json)
            return;
        StartJsonOutput(nullptr);
        PrintLine(json.empty() ? JsonObject().Add(L"type", L"warning").Add(L"message", text).Text() : json);
    }));
}

size_t WarningCount() noexcept
{
    return Warnings;
}

std::wstring SystemErrorText(unsigned long error)
{
    const std::wstring number = L"(error " + std::to_wstring(error) + L")";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return L"error " + std::to_wstring(error);
    std::wstring message(text, length);
    LocalFree(text);
    // The system's texts end in CR LF, which would break the line the message is part of.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        return L"error " + std::to_wstring(error);
    return message + L" " + number;
}

void SetJsonOutput(bool json) noexcept
{
    Json = json;
}

bool JsonOutput() noexcept
{
    return Json;
}

void StartJsonOutput(const wchar_t* command) noexcept
{
    if (!Json || JsonStarted)
        return;
    JsonStarted = true;
    IgnoreResult(NoThrow([&] {
        JsonObject object;
        object.Add(L"schema", SealJsonSchema).Add(L"type", L"run");
        if (command != nullptr)
            object.Add(L"command", command);
        PrintLine(object.Text());
    }));
}

void PrintJsonError(int exitCode) noexcept
{
    if (!Json)
        return;
    StartJsonOutput(nullptr);
    IgnoreResult(NoThrow([&] {
        PrintLine(
            JsonObject()
                .Add(L"type", std::wstring(L"error"))
                .Add(L"message", FirstError.empty() ? std::wstring(L"the run could not be done") : FirstError)
                .Add(L"exitCode", static_cast<int64_t>(exitCode))
                .Text());
    }));
}

ConsoleProgress::ConsoleProgress(const wchar_t* what, size_t total) noexcept : What(what), Total(total)
{
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && IsConsole(handle))
    {
        Console = handle;
        ActiveProgress = this;
    }
    Show(/* force */ true);
}

ConsoleProgress::~ConsoleProgress()
{
    if (ActiveProgress == this)
        ActiveProgress = nullptr;
    Clear();
}

void ConsoleProgress::Clear() noexcept
{
    if (Console == nullptr || LastLength == 0)
        return;
    IgnoreResult(NoThrow([&] {
        // Blanks over the last line, so the run's own messages start on a clean one.
        const std::wstring blank = L"\r" + std::wstring(LastLength, L' ') + L"\r";
        DWORD written = 0;
        // As below: progress is a courtesy.
        IgnoreResult(
            WriteConsoleW(Console, blank.data(), static_cast<DWORD>(blank.size()), &written, nullptr));
        LastLength = 0;
    }));
}

void ConsoleProgress::Step() noexcept
{
    ++Done;
    Show(/* force */ Done == Total);
}

void ConsoleProgress::Show(bool force) noexcept
{
    if (Console == nullptr)
        return;
    const unsigned long long now = GetTickCount64();
    if (!force && now - LastShown < 100)
        return;
    LastShown = now;
    IgnoreResult(NoThrow([&] {
        const std::wstring line = L"RevuvIrezSeal: " + std::wstring(What) + L" " + std::to_wstring(Done) +
                                  L" of " + std::to_wstring(Total) + L" files";
        const std::wstring text = L"\r" + line;
        DWORD written = 0;
        // Progress is a courtesy: a console that takes no more text changes nothing about the run.
        IgnoreResult(WriteConsoleW(Console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        LastLength = line.size();
    }));
}

} // namespace RevuvIrez
