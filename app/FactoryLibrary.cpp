#include "FactoryLibrary.h"

#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/ModuleFileName.h"

#include <cstdio>

namespace RevuvIrez
{

namespace
{
// The factory library's path is built in 512 characters, wider than MAX_PATH.
constexpr int FactoryPathCapacity = 512;
} // namespace

FactoryLibrary::FactoryLibrary() noexcept
{
    // A name cut to 511 characters still gives its directory part, and a missing one the empty text;
    // neither is reported, and the load below tells whether the library was found.
    wchar_t exeDir[FactoryPathCapacity] = {};
    IgnoreResult(ReadModuleDir(GetModuleHandleW(nullptr), exeDir, FactoryPathCapacity));

    // A longer path is cut silently to 511 characters; the load below tells whether it named the library.
    wchar_t libraryPath[FactoryPathCapacity] = {};
    IgnoreResult(
        _snwprintf_s(libraryPath, FactoryPathCapacity, _TRUNCATE, L"%ls\\%ls", exeDir, FactoryLibraryFile));

    // No trust check is made on the factory library.
    Module.reset(LoadLibraryW(libraryPath));
    if (!Module)
        return;
    GetFactoryExport = GetModuleExport<GetFactoryFn>(Module.get(), "GetFactory");
    CreateFactorysExport = GetModuleExport<CreateFactorysFn>(Module.get(), "CreateFactorys");
    ReleaseFactorysExport = GetModuleExport<ReleaseFactorysFn>(Module.get(), "ReleaseFactorys");
    if (CreateFactorysExport != nullptr)
        CreateFactorysExport();
}

FactoryLibrary::~FactoryLibrary()
{
    // The factories go first; the library is freed after them, when Module is destroyed.
    if (ReleaseFactorysExport != nullptr)
        ReleaseFactorysExport();
}

} // namespace RevuvIrez
