#include "GdiplusFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

namespace
{
GdiplusFunctions BindGdiplus() noexcept
{
    GdiplusFunctions functions;
    SystemLibraryBinder library(GdiplusLibraryName);
    library.Bind(functions.Startup, "GdiplusStartup");
    library.Bind(functions.Shutdown, "GdiplusShutdown");
    return library.Complete() ? functions : GdiplusFunctions();
}
} // namespace

const GdiplusFunctions* GdiplusLibrary() noexcept
{
    static const GdiplusFunctions functions = BindGdiplus();
    return functions.Startup != nullptr ? &functions : nullptr;
}

} // namespace RevuvIrez
