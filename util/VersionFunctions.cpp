#include "VersionFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

namespace
{
VersionFunctions BindVersion() noexcept
{
    VersionFunctions functions;
    SystemLibraryBinder library(VersionLibraryName);
    library.Bind(functions.GetFileVersionInfoSize, "GetFileVersionInfoSizeW");
    library.Bind(functions.GetFileVersionInfo, "GetFileVersionInfoW");
    library.Bind(functions.VerQueryValue, "VerQueryValueW");
    return library.Complete() ? functions : VersionFunctions();
}
} // namespace

const VersionFunctions* VersionLibrary() noexcept
{
    static const VersionFunctions functions = BindVersion();
    return functions.GetFileVersionInfoSize != nullptr ? &functions : nullptr;
}

} // namespace RevuvIrez
