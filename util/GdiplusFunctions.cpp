#include "GdiplusFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"
#include "Timeline.h"

namespace RevuvIrez
{

const GdiplusFunctions* GdiplusLibrary() noexcept
{
    REVUVIREZ_TIMELINE_SCOPE(GdiplusLoad); // the first call loads and binds
    return BindSystemLibraryOnce<GdiplusFunctions>(
        GdiplusLibraryName, [](SystemLibraryBinder& library, GdiplusFunctions& table) noexcept {
            library.Bind(table.Startup, "GdiplusStartup");
            library.Bind(table.Shutdown, "GdiplusShutdown");
        });
}

} // namespace RevuvIrez
