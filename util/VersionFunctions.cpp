#include "VersionFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

const VersionFunctions* VersionLibrary() noexcept
{
    return BindSystemLibraryOnce<VersionFunctions>(
        VersionLibraryName, [](SystemLibraryBinder& library, VersionFunctions& table) noexcept {
            library.Bind(table.GetFileVersionInfoSize, "GetFileVersionInfoSizeW");
            library.Bind(table.GetFileVersionInfo, "GetFileVersionInfoW");
            library.Bind(table.VerQueryValue, "VerQueryValueW");
        });
}

} // namespace RevuvIrez
