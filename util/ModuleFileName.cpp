#include "ModuleFileName.h"

#include <cwchar>

namespace RevuvIrez
{

int ReadModuleFileName(HMODULE module, wchar_t* destination, int capacity) noexcept
{
    if (destination == nullptr || capacity <= 0)
        return 0;
    const DWORD length = GetModuleFileNameW(module, destination, static_cast<DWORD>(capacity));
    if (length == 0)
    {
        destination[0] = L'\0';
        return 0;
    }
    if (length >= static_cast<DWORD>(capacity))
    {
        destination[capacity - 1] = L'\0';
        return 0;
    }
    return 1;
}

int ReadModuleDir(HMODULE module, wchar_t* destination, int capacity) noexcept
{
    const int whole = ReadModuleFileName(module, destination, capacity);
    if (destination != nullptr && capacity > 0)
    {
        if (wchar_t* lastSlash = wcsrchr(destination, L'\\'))
            *lastSlash = L'\0';
    }
    return whole;
}

} // namespace RevuvIrez
