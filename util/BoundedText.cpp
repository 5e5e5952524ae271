#include "BoundedText.h"

#include <cwchar>

namespace RevuvIrez
{

int CopyWhole(wchar_t* destination, int capacity, const wchar_t* source, CopyTail tail) noexcept
{
    if (destination == nullptr || source == nullptr || capacity <= 0)
        return 0;
    const size_t length = wcslen(source);
    if (length >= static_cast<size_t>(capacity))
        return 0;
    wmemcpy(destination, source, length + 1);
    if (tail == CopyTail::Padded)
        wmemset(destination + length + 1, L'\0', static_cast<size_t>(capacity) - length - 1);
    return 1;
}

int CopyLeading(wchar_t* destination, int capacity, const wchar_t* source, int count, CopyTail tail) noexcept
{
    if (destination == nullptr || source == nullptr || count < 1 || count >= capacity)
        return 0;
    // Never read past the source's own terminator.
    const size_t available = wcsnlen(source, static_cast<size_t>(count));
    wmemcpy(destination, source, available);
    const size_t end = tail == CopyTail::Padded ? static_cast<size_t>(count) : available;
    wmemset(destination + available, L'\0', end - available + 1);
    return 1;
}

int CopyIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept
{
    return CopyWhole(destination, capacity, source, CopyTail::Untouched);
}

int CopyCount(int count, wchar_t* destination, int capacity, const wchar_t* source) noexcept
{
    return CopyLeading(destination, capacity, source, count, CopyTail::Untouched);
}

int AppendIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept
{
    if (destination == nullptr || source == nullptr || capacity <= 0)
        return 0;
    const size_t present = wcsnlen(destination, static_cast<size_t>(capacity));
    const size_t added = wcslen(source);
    if (present >= static_cast<size_t>(capacity) || added >= static_cast<size_t>(capacity) - present)
        return 0;
    wmemcpy(destination + present, source, added + 1);
    return 1;
}

int IsRelativePath(const wchar_t* path) noexcept
{
    if (path == nullptr)
        return 1;
    if (path[0] == L'\\' || wcschr(path, L':') != nullptr)
        return 0;
    return 1;
}

} // namespace RevuvIrez
