#include "OwnMemory.h"

#include <windows.h> // ReadProcessMemory

namespace RevuvIrez
{

bool ReadOwnMemory(const void* address, void* out, size_t size) noexcept
{
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), address, out, size, &read) && read == size;
}

} // namespace RevuvIrez
