#include "BcryptFunctions.h"

#include "SystemLibrary.h"
#include "SystemLibraryNames.h"

namespace RevuvIrez
{

namespace
{
BcryptFunctions BindBcrypt() noexcept
{
    BcryptFunctions functions;
    SystemLibraryBinder library(BcryptLibraryName);
    library.Bind(functions.OpenAlgorithmProvider, "BCryptOpenAlgorithmProvider");
    library.Bind(functions.CloseAlgorithmProvider, "BCryptCloseAlgorithmProvider");
    library.Bind(functions.CreateHash, "BCryptCreateHash");
    library.Bind(functions.HashData, "BCryptHashData");
    library.Bind(functions.FinishHash, "BCryptFinishHash");
    library.Bind(functions.DestroyHash, "BCryptDestroyHash");
    library.Bind(functions.GenRandom, "BCryptGenRandom");
    return library.Complete() ? functions : BcryptFunctions();
}
} // namespace

const BcryptFunctions* BcryptLibrary() noexcept
{
    static const BcryptFunctions functions = BindBcrypt();
    return functions.OpenAlgorithmProvider != nullptr ? &functions : nullptr;
}

} // namespace RevuvIrez
