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
    return library.Complete() ? functions : DbghelpFunctions();
}
} // namespace

const DbghelpFunctions* DbghelpLibrary() noexcept
{
    static const DbghelpFunctions functions = BindDbghelp();
    return functions.WriteDump != nullptr ? &functions : nullptr;
}

} // namespace RevuvIrez
