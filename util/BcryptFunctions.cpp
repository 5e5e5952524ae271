#include "BcryptFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"
#include "Timeline.h"

namespace RevuvIrez
{

const BcryptFunctions* BcryptLibrary() noexcept
{
    REVUVIREZ_TIMELINE_SCOPE(BcryptLoad); // the first call loads and binds
    return BindSystemLibraryOnce<BcryptFunctions>(
        BcryptLibraryName, [](SystemLibraryBinder& library, BcryptFunctions& table) noexcept {
            library.Bind(table.OpenAlgorithmProvider, "BCryptOpenAlgorithmProvider");
            library.Bind(table.CloseAlgorithmProvider, "BCryptCloseAlgorithmProvider");
            library.Bind(table.CreateHash, "BCryptCreateHash");
            library.Bind(table.HashData, "BCryptHashData");
            library.Bind(table.FinishHash, "BCryptFinishHash");
            library.Bind(table.DestroyHash, "BCryptDestroyHash");
            library.Bind(table.GenRandom, "BCryptGenRandom");
        });
}

} // namespace RevuvIrez
