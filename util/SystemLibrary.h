// Platform libraries taken from the system folder only, whatever lies beside the program.
#pragma once

#include "IgnoreResult.h"
#include "ModuleExport.h"
#include "UniqueHandle.h"

#include <windows.h> // HMODULE

namespace RevuvIrez
{

// Loads the platform library fileName (a bare file name such as L"shell32.dll") from the system folder
// and nowhere else, its own imports searched there too (LOAD_LIBRARY_SEARCH_SYSTEM32) where the loader
// supports that: the program's own folder, the current folder and PATH are never searched, so a file of
// that name planted beside the program is not loaded. Null when the system folder has no such library.
// The process-wide search order is left as it is.
[[nodiscard]] HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept;

// Fills a table of typed function pointers from one platform library that LoadSystemLibrary loads, all or
// nothing: the programs bind bcrypt, gdiplus and version this way rather than import them, so that a
// library the system lacks fails only the step that needs it, and nothing ever loads it by bare name.
class SystemLibraryBinder
{
public:
    // Loads fileName from the system folder; a failure shows in Complete.
    explicit SystemLibraryBinder(const wchar_t* fileName) noexcept : Module(LoadSystemLibrary(fileName)) {}
    SystemLibraryBinder(const SystemLibraryBinder&) = delete;
    SystemLibraryBinder& operator=(const SystemLibraryBinder&) = delete;

    // Sets slot to the library's export name, or to null when the library or the export is missing.
    template <typename Function> void Bind(Function& slot, const char* name) noexcept
    {
        slot = GetModuleExport<Function>(Module.get(), name);
        Missing = Missing || slot == nullptr;
    }

    // true when the library was loaded and every Bind found its export: the library then stays loaded to
    // the end of the process, as the bound pointers need. false otherwise, and the library is unloaded,
    // so the caller must throw away whatever the table holds.
    [[nodiscard]] bool Complete() noexcept
    {
        if (!Module || Missing)
        {
            Module.reset();
            return false;
        }
        IgnoreResult(Module.release()); // loaded for the rest of the process, see above
        return true;
    }

private:
    UniqueModule Module;
    bool Missing = false;
};

// The table of Functions that bindAll(binder, table) fills from the platform library fileName through a
// SystemLibraryBinder, bound once for the process (the first caller binds it; the others wait for that):
// null when the library or any of the exports is missing. Each library's accessor passes a lambda of its
// own, so each has a table of its own.
template <typename Functions, typename BindAll>
[[nodiscard]] const Functions* BindSystemLibraryOnce(const wchar_t* fileName, BindAll bindAll) noexcept
{
    struct Bound
    {
        Functions Table;
        bool Complete = false;
    };
    static const Bound bound = [fileName, &bindAll]() noexcept {
        Bound result;
        SystemLibraryBinder library(fileName);
        bindAll(library, result.Table);
        result.Complete = library.Complete();
        if (!result.Complete)
            result.Table = Functions();
        return result;
    }();
    return bound.Complete ? &bound.Table : nullptr;
}

} // namespace RevuvIrez
