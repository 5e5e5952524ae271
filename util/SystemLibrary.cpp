#include "SystemLibrary.h"

#include "BoundedText.h" // AppendIfFits, PathCapacity
#include "ModuleExport.h"

namespace RevuvIrez
{

namespace
{
// LoadLibraryExW's flag for the system folder alone (Windows 8 on, and Windows 7 with the loader update
// KB2533623); older loaders fail a call that carries it.
constexpr DWORD SearchSystemFolderOnly = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32

// Whether the loader understands SearchSystemFolderOnly. The update that brought the flag also brought
// AddDllDirectory to kernel32, and its presence is the documented test.
bool LoaderSearchesSystemFolderOnly() noexcept
{
    using AddDllDirectoryFn = void*(WINAPI*)(const wchar_t*);
    return GetModuleExport<AddDllDirectoryFn>(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") !=
           nullptr;
}
} // namespace

HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept
{
    if (fileName == nullptr || fileName[0] == L'\0')
        return nullptr;
    // Always the full path: given a bare name, the loader first hands out any module of that name already
    // in the process, from whatever folder another module loaded it. (For a 32-bit process on 64-bit
    // Windows the file system maps the system folder to the 32-bit one.)
    wchar_t path[PathCapacity] = {};
    const UINT length = GetSystemDirectoryW(path, PathCapacity);
    if (length == 0 || length >= static_cast<UINT>(PathCapacity) ||
        !AppendIfFits(path, PathCapacity, L"\\") || !AppendIfFits(path, PathCapacity, fileName))
        return nullptr;
    // The library's own imports are searched in the system folder alone where the loader can do that,
    // and else from the library's folder first rather than from the program's.
    const DWORD dependencySearch =
        LoaderSearchesSystemFolderOnly() ? SearchSystemFolderOnly : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExW(path, /* hFile */ nullptr, dependencySearch);
}

} // namespace RevuvIrez
