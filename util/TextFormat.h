// Bounded formatting and copying of wide texts, with overflow reports on the debugger output.
#pragma once

namespace RevuvIrez
{

// Formats into destination (count characters, terminator included). Returns 1 when the whole output
// fits; otherwise keeps the first count - 1 characters and returns 1 if truncation is allowed, else
// reports "SmartStringFormat Overflow! Result:<the kept text>" through DebugPrint and returns 0.
// Formats are the run time's _vsnwprintf ones; wide texts are written "%ls", which means a wide text
// in every run time (a plain "%s" does so only in Microsoft's wide functions, not in C99's).
[[nodiscard]] int SmartStringFormat(wchar_t* destination, int count, int truncationAllowed,
                                    const wchar_t* format, ...) noexcept;

// 1 when text is present and shorter than limit; otherwise reports "StringCheck Fail: ..." and 0.
[[nodiscard]] int StringCheck(const wchar_t* text, int limit) noexcept;

// Formats at most 1,023 characters (formats as for SmartStringFormat) and sends them to
// OutputDebugStringW.
void DebugPrint(const wchar_t* format, ...) noexcept;

// Copies source when it passes StringCheck against count, filling the rest of count with nulls.
[[nodiscard]] int SafeStringCopy(wchar_t* destination, int count, const wchar_t* source) noexcept;

// Copies the first length characters of source and terminates them, padding with nulls up to index
// length when source is shorter; refuses a length below 1 or of count or more.
[[nodiscard]] int CopyPrefix(wchar_t* destination, int count, const wchar_t* source, int length) noexcept;

} // namespace RevuvIrez
