#include "OwnMemory.h"

#include <windows.h> // ReadProcessMemory

namespace RevuvIrez
{

bool ReadOwnMemory(const void* address, void* out, size_t size) noexcept
{
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), address, out, size, &read) && read == size;
}

bool ReadOwnMemory(uintptr_t address, void* out, size_t size) noexcept
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the one place where such a number becomes an address
    return ReadOwnMemory(reinterpret_cast<const void*>(address), out, size);
}

} // namespace RevuvIrez
