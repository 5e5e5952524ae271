// Typed lookup of a module's exports.
#pragma once

#include <windows.h> // GetProcAddress

namespace RevuvIrez
{

// The export name of module as a pointer of type Function, or null when the module has no such
// export (or module is null). GetProcAddress gives every export as a FARPROC; the cast to the real
// signature goes through void* so that compilers do not warn about casting between function types.
template <typename Function> Function GetModuleExport(HMODULE module, const char* name) noexcept
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace RevuvIrez
