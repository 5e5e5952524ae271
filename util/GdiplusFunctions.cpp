#include "GdiplusFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

const GdiplusFunctions* GdiplusLibrary() noexcept
{
    return BindSystemLibraryOnce<GdiplusFunctions>(
        GdiplusLibraryName, [](SystemLibraryBinder& library, GdiplusFunctions& table) noexcept {
            library.Bind(table.Startup, "GdiplusStartup");
            library.Bind(table.Shutdown, "GdiplusShutdown");
        });
}

} // namespace RevuvIrez
