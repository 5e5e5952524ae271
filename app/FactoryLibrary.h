// The binding of the factory library fabrik2.dll.
#pragma once

#include "abi/ComponentAbi.h"
#include "util/UniqueHandle.h"

namespace RevuvIrez
{

// File name of the factory library, looked for in the executable's directory.
constexpr wchar_t FactoryLibraryFile[] = L"fabrik2.dll";

// Loads fabrik2.dll beside the executable, looks up its exports and creates its factories; the
// destruction releases the factories and unloads the library.
class FactoryLibrary
{
public:
    // Loads the library and creates its factories.
    FactoryLibrary() noexcept;
    // Releases the factories, then unloads the library.
    ~FactoryLibrary();
    FactoryLibrary(const FactoryLibrary&) = delete;
    FactoryLibrary& operator=(const FactoryLibrary&) = delete;

    // The GetFactory export, or null when the library or the export is missing.
    GetFactoryFn GetFactory() const noexcept { return GetFactoryExport; }

private:
    // Destroyed after the destructor's body, so the library outlives the ReleaseFactorys call.
    UniqueModule Module;
    GetFactoryFn GetFactoryExport = nullptr;
    CreateFactorysFn CreateFactorysExport = nullptr;
    ReleaseFactorysFn ReleaseFactorysExport = nullptr;
};

} // namespace RevuvIrez
