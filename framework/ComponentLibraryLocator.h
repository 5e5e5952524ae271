// Finding and loading the framework's component-factory library, MorixFact.dll, through Morix.ini.
#pragma once

#include "ComponentLibraryPath.h"

#include <windows.h>

namespace RevuvIrez
{

// MorixFact.dll as the process has it already (no file read, no trust check, no reference added), or
// else located through Morix.ini, trust-checked and loaded for the rest of the process; null when it
// cannot be located or loaded, or the located path names a folder. A file name without an extension
// gets ".dll", as LoadLibraryW would give it, before the check.
[[nodiscard]] HMODULE LocateFactoryLibrary() noexcept;

} // namespace RevuvIrez
