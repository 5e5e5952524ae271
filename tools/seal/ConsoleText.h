// Writing wide text to the standard streams: to a console as it is, to a file or pipe as UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace RevuvIrez
{

// Writes text and a line end to the standard output, as it is: a text line passes each value taken from
// a file or the command line through ShownText first.
void PrintLine(const std::wstring& text) noexcept;
// Writes "RevuvIrezSeal: " + ShownText(text) and a line end to the standard error. A text that starts
// with "warning: " is a warning: PrintWarning of the rest.
void PrintError(const std::wstring& text) noexcept;

// The system's text for a Windows error number, with the number: "Access is denied. (error 5)"; only
// "error N" when the system has no text for it.
std::wstring SystemErrorText(unsigned long error);

// Writes "RevuvIrezSeal: warning: " + ShownText(text) and a line end to the standard error, and with
// JSON output the line json, or when json is empty {"type":"warning","message":text}, on the standard
// output. Each warning is counted (WarningCount).
void PrintWarning(const std::wstring& text, const std::wstring& json = std::wstring()) noexcept;
// How many warnings this run has printed.
[[nodiscard]] size_t WarningCount() noexcept;

// Whether the run's output is JSON lines (--format json); until the command line is parsed, whether it
// looks as if it asks for them, so that even a run whose arguments are refused gives JSON.
void SetJsonOutput(bool json) noexcept;
[[nodiscard]] bool JsonOutput() noexcept;
// With JSON output, prints the run's first line once: {"schema":SealJsonSchema,"type":"run"} with
// "command" when command is not null. Every JSON line comes after it.
void StartJsonOutput(const wchar_t* command) noexcept;
// With JSON output, prints {"type":"error","message":...,"exitCode":N} on the standard output (after
// the first line, if none came yet), message being the first error this run printed.
void PrintJsonError(int exitCode) noexcept;

// "N of M files" on the standard error while a long run goes on, only when that is a console: a pipe
// or a file (a test's, a CI job's) never sees it. The line is rewritten in place, at most ten times a
// second, and cleared when the run ends.
class ConsoleProgress
{
public:
    // what names the work ("sealing", "checking"); total is the count of files found.
    ConsoleProgress(const wchar_t* what, size_t total) noexcept;
    ~ConsoleProgress();
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // One more file done.
    void Step() noexcept;
    // Shows the line now, or when force is false only if the last showing is 100 ms old.
    void Show(bool force) noexcept;
    // Blanks the line out, so that other text starts at the line's beginning.
    void Clear() noexcept;

private:
    void* Console = nullptr; // the standard error's console handle, or null when it is none
    const wchar_t* What;
    size_t Total;
    size_t Done = 0;
    unsigned long long LastShown = 0;
    size_t LastLength = 0;
};

} // namespace RevuvIrez
