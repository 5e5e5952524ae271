#include "LoadedModules.h"

#include "ModuleFileName.h"
#include "NoThrow.h"

#include <psapi.h> // EnumProcessModules (K32EnumProcessModules in kernel32 from Windows 7 on)

#include <cwchar>

namespace RevuvIrez
{

namespace
{
// A module path of the extended length, which GetModuleFileNameW can give.
constexpr int ModulePathCapacity = 32768;
} // namespace

std::vector<HMODULE> LoadedModules() noexcept
{
    // No memory for the list: an empty one, as when the system gives none.
    return NoThrow(std::vector<HMODULE>(), [] {
        std::vector<HMODULE> modules(64);
        for (;;)
        {
            DWORD neededBytes = 0;
            // The count of modules came from a DWORD of bytes (or is the first 64), so their bytes fit one.
            const DWORD capacityBytes = static_cast<DWORD>(modules.size()) * DWORD{sizeof(HMODULE)};
            if (!EnumProcessModules(GetCurrentProcess(), modules.data(), capacityBytes, &neededBytes))
                return std::vector<HMODULE>();
            const bool complete = neededBytes <= capacityBytes;
            modules.resize(neededBytes / sizeof(HMODULE));
            if (complete)
                return modules;
            // Modules were loaded since the buffer was sized: ask again with room for all of them.
        }
    });
}

HMODULE FindLoadedModule(const wchar_t* baseName) noexcept
{
    if (baseName == nullptr || baseName[0] == L'\0')
        return nullptr;
    // No room for the path: as if nothing of that name were loaded.
    return NoThrow(nullptr, [baseName]() -> HMODULE {
        std::vector<wchar_t> path(ModulePathCapacity);
        for (const HMODULE module : LoadedModules())
        {
            // A module unloaded since the list was made has no name any more and is passed over.
            if (!ReadModuleFileName(module, path.data(), ModulePathCapacity))
                continue;
            const wchar_t* lastSlash = wcsrchr(path.data(), L'\\');
            const wchar_t* name = lastSlash != nullptr ? lastSlash + 1 : path.data();
            if (CompareStringOrdinal(name, -1, baseName, -1, /* bIgnoreCase */ TRUE) == CSTR_EQUAL)
                return module;
        }
        return nullptr;
    });
}

} // namespace RevuvIrez
