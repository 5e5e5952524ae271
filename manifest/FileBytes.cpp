#include "FileBytes.h"

#include "util/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace RevuvIrez
{

bool ReadFileBytes(const wchar_t* path, FileBytes& file) noexcept
{
    file = FileBytes();
    if (path == nullptr)
        return false;
    UniqueHandle handle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    /* lpSecurityAttributes */ nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    /* hTemplateFile */ nullptr));
    if (!handle)
        return false;
    // The whole size, not only its low 32 bits: a file of 4 GiB and more must not pass for a short one.
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0 || size.QuadPart > INT32_MAX)
        return false;
    file.Size = static_cast<size_t>(size.QuadPart);
    if (file.Size > 0)
    {
        // Not zeroed beforehand: the read writes the bytes it delivers, and only the rest is cleared.
        file.Bytes.reset(new (std::nothrow) uint8_t[file.Size]);
        if (!file.Bytes)
        {
            file = FileBytes();
            return false;
        }
        DWORD delivered = 0;
        if (ReadFile(handle.get(), file.Bytes.get(), static_cast<DWORD>(file.Size), &delivered,
                     /* lpOverlapped */ nullptr))
            file.Delivered = delivered;
        std::memset(file.Bytes.get() + file.Delivered, 0, file.Size - file.Delivered);
    }
    return true;
}

} // namespace RevuvIrez
