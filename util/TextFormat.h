// Bounded formatting and copying of wide texts, with overflow reports on the debugger output.
#pragma once

namespace RevuvIrez
{

// Formats into destination (count characters, terminator included). Returns 1 when the whole output
// fits; otherwise keeps the first count - 1 characters and returns 1 if truncation is allowed, else
// reports "SmartStringFormat Overflow! Result:%s" through DebugPrint and returns 0.
// In formats, %s takes a wide text (the run time's _vsnwprintf convention).
int SmartStringFormat(wchar_t* destination, int count, int truncationAllowed, const wchar_t* format,
                      ...) noexcept;

// 1 when text is present and shorter than limit; otherwise reports "StringCheck Fail: ..." and 0.
int StringCheck(const wchar_t* text, int limit) noexcept;

// Formats at most 1,023 characters and sends them to OutputDebugStringW.
void DebugPrint(const wchar_t* format, ...) noexcept;

// Copies source when it passes StringCheck against count, filling the rest of count with nulls.
int SafeStringCopy(wchar_t* destination, int count, const wchar_t* source) noexcept;

// Copies the first length characters of source and terminates them; refuses a length of count or more.
int CopyPrefix(wchar_t* destination, int count, const wchar_t* source, int length) noexcept;

} // namespace RevuvIrez
