#include "LocatorText.h"

#include "util/BoundedText.h"

#include <cwchar>

namespace RevuvIrez
{

namespace
{
bool IsBlankOrTab(wchar_t c) noexcept
{
    return c == L' ' || c == L'\t';
}

// Zeroes a destination before it is filled, so that a refused copy leaves it empty.
bool ClearDestination(wchar_t* destination, int capacity) noexcept
{
    if (destination == nullptr || capacity <= 0)
        return false;
    wmemset(destination, L'\0', static_cast<size_t>(capacity));
    return true;
}
} // namespace

int IsBlankText(const wchar_t* text) noexcept
{
    if (text == nullptr)
        return 1;
    for (; *text != L'\0'; ++text)
    {
        if (!IsBlankOrTab(*text))
            return 0;
    }
    return 1;
}

int TrimComponentValue(const wchar_t* raw, wchar_t* destination, int capacity) noexcept
{
    if (!ClearDestination(destination, capacity))
        return 0;
    if (raw == nullptr)
        return 1;
    while (IsBlankOrTab(*raw))
        ++raw;
    size_t length = wcslen(raw);
    while (length > 0 && IsBlankOrTab(raw[length - 1]))
        --length;
    if (length == 0)
        return 1;
    if (length >= static_cast<size_t>(capacity))
        return 0;
    return CopyCount(static_cast<int>(length), destination, capacity, raw);
}

int JoinWithFileDir(const wchar_t* baseFile, const wchar_t* tail, wchar_t* destination, int capacity) noexcept
{
    if (!ClearDestination(destination, capacity))
        return 0;
    // An empty base has no directory; joining would put tail at the root of the current drive.
    if (baseFile == nullptr || tail == nullptr || baseFile[0] == L'\0')
        return 0;

    // Windows takes both kinds of separator, so the directory ends at whichever comes last.
    const wchar_t* backslash = wcsrchr(baseFile, L'\\');
    const wchar_t* slash = wcsrchr(baseFile, L'/');
    const wchar_t* separator =
        backslash == nullptr || (slash != nullptr && slash > backslash) ? slash : backslash;

    int joined = 0;
    if (separator != nullptr)
        joined = CopyCount(static_cast<int>(separator - baseFile) + 1, destination, capacity, baseFile);
    else
        joined = CopyIfFits(destination, capacity, baseFile) && AppendIfFits(destination, capacity, L"\\");
    joined = joined && AppendIfFits(destination, capacity, tail);
    // A join that lost a piece would name a file in another folder; none is better.
    if (!joined)
        destination[0] = L'\0';
    return joined;
}

int PrefixDefaultPath(const wchar_t* prefix, const wchar_t* value, wchar_t* destination) noexcept
{
    if (!ClearDestination(destination, PathCapacity))
        return 0;
    if (value == nullptr)
        return 0;

    int combined = 0;
    if (!IsBlankText(prefix))
        combined = AppendIfFits(destination, PathCapacity, prefix) &&
                   AppendIfFits(destination, PathCapacity, L"\\") &&
                   AppendIfFits(destination, PathCapacity, value);
    else
        combined = CopyIfFits(destination, PathCapacity, value);
    // Without the prefix the value would become "\value", a file at the root of the current drive.
    if (!combined)
        destination[0] = L'\0';
    return combined;
}

RedirectStep DecideRedirect(const wchar_t* current, const wchar_t* value, wchar_t* destination,
                            int capacity) noexcept
{
    if (!ClearDestination(destination, capacity))
        return RedirectStep::Failed;
    if (IsBlankText(value))
        return CopyIfFits(destination, capacity, current) ? RedirectStep::Final : RedirectStep::Failed;
    if (IsRelativePath(value))
        return JoinWithFileDir(current, value, destination, capacity) ? RedirectStep::Final
                                                                      : RedirectStep::Failed;
    return CopyIfFits(destination, capacity, value) ? RedirectStep::Follow : RedirectStep::Failed;
}

} // namespace RevuvIrez
