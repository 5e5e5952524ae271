#include "DbghelpFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

const DbghelpFunctions* DbghelpLibrary() noexcept
{
    return BindSystemLibraryOnce<DbghelpFunctions>(
        DbghelpLibraryName, [](SystemLibraryBinder& library, DbghelpFunctions& table) noexcept {
            library.Bind(table.WriteDump, "MiniDumpWriteDump");
            library.Bind(table.ReadDumpStream, "MiniDumpReadDumpStream");
            library.Bind(table.SetOptions, "SymSetOptions");
            library.Bind(table.Initialize, "SymInitializeW");
            library.Bind(table.Cleanup, "SymCleanup");
            library.Bind(table.WalkStack, "StackWalk64");
            library.Bind(table.FunctionTableAccess, "SymFunctionTableAccess64");
            library.Bind(table.ModuleBase, "SymGetModuleBase64");
        });
}

} // namespace RevuvIrez
