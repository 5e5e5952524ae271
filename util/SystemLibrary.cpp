#include "SystemLibrary.h"

#include "BoundedText.h" // AppendIfFits, PathCapacity
#include "ModuleExport.h"

#include <delayimp.h> // PfnDliHook, DelayLoadInfo, dliNotePreLoadLibrary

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

namespace
{
// The delay-load helper's hook: it loads every delay-loaded library (all of them platform libraries)
// from the system folder. The helper would otherwise load it by its bare name with the default search,
// which starts in the program's folder.
FARPROC WINAPI LoadDelayedLibrary(unsigned notification, PDelayLoadInfo info) noexcept
{
    if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
        return nullptr; // everything else as the helper does it

    // Names in import tables are ASCII.
    wchar_t fileName[PathCapacity] = {};
    int i = 0;
    for (; info->szDll[i] != '\0' && i < PathCapacity - 1; ++i)
        fileName[i] = static_cast<unsigned char>(info->szDll[i]);
    const HMODULE library = info->szDll[i] == '\0' ? LoadSystemLibrary(fileName) : nullptr;
    if (library == nullptr)
    {
        // Null would have the helper try the default search after all: fail the load here instead, with
        // the exception the helper raises for a library it cannot load.
        info->dwLastError = GetLastError();
        ULONG_PTR arguments[1] = {reinterpret_cast<ULONG_PTR>(info)};
        RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, arguments);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(library));
}
} // namespace

} // namespace RevuvIrez

// The helper reads its notification hook from this name, which delayimp.h declares (const in MSVC's
// header, not in mingw-w64's).
extern "C"
{
#if defined(_MSC_VER)
    const PfnDliHook __pfnDliNotifyHook2 = RevuvIrez::LoadDelayedLibrary;
#else
    PfnDliHook __pfnDliNotifyHook2 = RevuvIrez::LoadDelayedLibrary;
#endif
}
