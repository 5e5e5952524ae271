#include "DbghelpFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

namespace
{
DbghelpFunctions BindDbghelp() noexcept
{
    DbghelpFunctions functions;
    SystemLibraryBinder library(DbghelpLibraryName);
    library.Bind(functions.WriteDump, "MiniDumpWriteDump");
    library.Bind(functions.ReadDumpStream, "MiniDumpReadDumpStream");
    library.Bind(functions.SetOptions, "SymSetOptions");
    library.Bind(functions.Initialize, "SymInitializeW");
    library.Bind(functions.Cleanup, "SymCleanup");
    library.Bind(functions.WalkStack, "StackWalk64");
    library.Bind(functions.FunctionTableAccess, "SymFunctionTableAccess64");
    library.Bind(functions.ModuleBase, "SymGetModuleBase64");
    return library.Complete() ? functions : DbghelpFunctions();
}
} // namespace

const DbghelpFunctions* DbghelpLibrary() noexcept
{
    static const DbghelpFunctions functions = BindDbghelp();
    return functions.WriteDump != nullptr ? &functions : nullptr;
}

} // namespace RevuvIrez
