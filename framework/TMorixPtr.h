// The holder of the framework's component factory for the teardown, and the binding of MorixFact.dll.
#pragma once

#include "abi/ComponentAbi.h"

#include <windows.h>

namespace RevuvIrez
{

// The root factory from the module's CreateComponent(361, 0); null, with its "[Morix_Error]" line,
// when the export is missing or returns null.
[[nodiscard]] IMorixRootFactory* BindComponentFactory(HMODULE module) noexcept;

} // namespace RevuvIrez

namespace Morix
{

// Obtains the framework's factory on construction: locates MorixFact.dll, binds its root factory,
// makes the component factory and attaches it once. It owns neither object, so its destruction
// releases nothing and leaves the library loaded. Only TMorixPtr<IMorixComponentFactory, 0> exists.
template <typename Interface, int Kind> class TMorixPtr
{
public:
    // Obtains the factory, reporting each step that fails on the debugger output.
    TMorixPtr() noexcept;
    // Releases nothing: neither object is owned.
    virtual ~TMorixPtr() = default;
    TMorixPtr(const TMorixPtr&) = delete;
    TMorixPtr& operator=(const TMorixPtr&) = delete;

    // The factory the teardown works on; null when obtaining it failed.
    Interface* GetFactory() const noexcept { return Factory; }

private:
    Interface* Factory = nullptr;
    // What the library's CreateComponent returned; null when obtaining it failed. Kept, not released.
    IMorixRootFactory* Root = nullptr;
};

// The one instantiation, compiled with the constructor in TMorixPtr.cpp.
extern template class TMorixPtr<IMorixComponentFactory, 0>;

} // namespace Morix
