// The crash report's summary, the text a person reads without any tool, formatted from a snapshot.
#pragma once

#include "ReportSnapshot.h"
#include "util/WindowsVersion.h"

#include <windows.h> // DWORD, MAX_PATH

#include <cstddef>

namespace RevuvIrez
{

// A text built into storage that its owner made ahead. What does not fit is cut off, so the text is
// always a prefix of what was meant; nothing is allocated.
class ReportText
{
public:
    // Builds into the capacity bytes at storage, of which the last is never used.
    ReportText(char* storage, size_t capacity) noexcept : Storage(storage), Capacity(capacity) {}

    // Appends text formatted as the run time's _vsnprintf does it: narrow, so %s takes a char string.
    void Append(const char* format, ...) noexcept;
    // The UTF-8 form of text in a buffer of this object's, cut to fit it; valid until the next call.
    [[nodiscard]] const char* Utf8(const wchar_t* text) noexcept;
    // Appends the UTF-8 form of text, however long, a piece at a time through that buffer.
    void AppendUtf8(const wchar_t* text) noexcept;

    // The text so far, not terminated.
    [[nodiscard]] const char* Data() const noexcept { return Storage; }
    // Its length in bytes.
    [[nodiscard]] size_t Length() const noexcept { return Used; }

private:
    char* Storage;
    size_t Capacity;
    size_t Used = 0;
    char Utf8Text[MAX_PATH * 6] = {}; // a path of MAX_PATH UTF-16 units, each at most 3 bytes, and more
};

// The name of an exception code, or null for one without.
[[nodiscard]] const char* ExceptionName(DWORD code) noexcept;

// The report's line for Windows from version, "6.1.7601 Service Pack 1, x64", into out.
void DescribeWindows(const WindowsVersion& version, char* out, size_t size) noexcept;

// Appends the summary of snapshot to text: the host, the process and the exception, the trust check, every
// thread's stack (the faulting thread's first) and the loaded modules.
void FormatReport(const ReportSnapshot& snapshot, ReportText& text) noexcept;

} // namespace RevuvIrez
