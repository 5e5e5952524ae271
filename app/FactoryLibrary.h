// The binding of the factory library fabrik2.dll.
#pragma once

#include "ComponentAbi.h"

#include <windows.h>

namespace RevuvIrez
{

// File name of the factory library, looked for in the executable's directory.
constexpr wchar_t FactoryLibraryFile[] = L"fabrik2.dll";

// Loads fabrik2.dll beside the executable, looks up its exports and creates its factories; the
// destruction releases the factories and unloads the library.
class FactoryLibrary
{
public:
    FactoryLibrary() noexcept;
    ~FactoryLibrary();
    FactoryLibrary(const FactoryLibrary&) = delete;
    FactoryLibrary& operator=(const FactoryLibrary&) = delete;

    // The GetFactory export, or null when the library or the export is missing.
    GetFactoryFn GetFactory() const noexcept { return m_getFactory; }

private:
    HMODULE m_module = nullptr;
    GetFactoryFn m_getFactory = nullptr;
    CreateFactorysFn m_createFactorys = nullptr;
    ReleaseFactorysFn m_releaseFactorys = nullptr;
};

} // namespace RevuvIrez
