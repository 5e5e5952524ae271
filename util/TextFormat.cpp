#include "TextFormat.h"

#include "BoundedText.h" // CopyWhole, CopyLeading
#include "DeprecatedCalls.h"
#include "IgnoreResult.h"

#include <windows.h> // OutputDebugStringW

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace RevuvIrez
{

namespace
{
// A debugger line holds at most 1,023 characters and its terminator.
constexpr int DebugLineCapacity = 1024;

// _vsnwprintf: at most count characters, with a terminator only when the output is shorter. It is
// deprecated for _vsnwprintf_s, which cuts and reports differently; both callers are built on
// _vsnwprintf's own rule. Its count result tells no more than the callers see in the buffer.
REVUVIREZ_DEPRECATED_CALLS_BEGIN
void FormatAtMost(wchar_t* destination, int count, const wchar_t* format, va_list args) noexcept
{
    IgnoreResult(_vsnwprintf(destination, static_cast<size_t>(count), format, args));
}
REVUVIREZ_DEPRECATED_CALLS_END
} // namespace

int SmartStringFormat(wchar_t* destination, int count, int truncationAllowed, const wchar_t* format,
                      ...) noexcept
{
    if (destination == nullptr || format == nullptr || count <= 0)
        return 0;

    destination[count - 1] = L'\0';
    va_list args;
    va_start(args, format);
    // A terminator comes only with an output shorter than count; the sentinel in the last place tells
    // whether it came.
    FormatAtMost(destination, count, format, args);
    va_end(args);
    if (destination[count - 1] == L'\0')
        return 1;

    destination[count - 1] = L'\0';
    if (truncationAllowed)
        return 1;
    DebugPrint(L"SmartStringFormat Overflow! Result:%ls", destination);
    return 0;
}

int StringCheck(const wchar_t* text, int limit) noexcept
{
    const size_t length = text != nullptr ? wcslen(text) : 0;
    if (text != nullptr && length < static_cast<size_t>(limit < 0 ? 0 : limit))
        return 1;
    DebugPrint(L"StringCheck Fail: Pointer:%p Len:%d(%d)\n", static_cast<const void*>(text),
               static_cast<int>(length), limit);
    return 0;
}

void DebugPrint(const wchar_t* format, ...) noexcept
{
    if (format == nullptr)
        return;
    wchar_t line[DebugLineCapacity] = {};
    va_list args;
    va_start(args, format);
    // At most 1,023 characters into a zeroed buffer: the line stays terminated and a longer one is cut.
    FormatAtMost(line, DebugLineCapacity - 1, format, args);
    va_end(args);
    OutputDebugStringW(line);
}

int SafeStringCopy(wchar_t* destination, int count, const wchar_t* source) noexcept
{
    if (destination == nullptr || source == nullptr || count <= 0)
        return 0;
    if (!StringCheck(source, count))
        return 0;
    return CopyWhole(destination, count, source, CopyTail::Padded);
}

int CopyPrefix(wchar_t* destination, int count, const wchar_t* source, int length) noexcept
{
    return CopyLeading(destination, count, source, length, CopyTail::Padded);
}

} // namespace RevuvIrez
