// The functions of the platform's debug-help library that write and read minidumps and walk stacks.
#pragma once

#include <windows.h>

#include <dbghelp.h>

namespace RevuvIrez
{

// dbghelp.dll's functions, bound together from the system folder's copy.
struct DbghelpFunctions
{
    decltype(&MiniDumpWriteDump) WriteDump = nullptr;
    decltype(&MiniDumpReadDumpStream) ReadDumpStream = nullptr;
    decltype(&SymSetOptions) SetOptions = nullptr;
    decltype(&SymInitializeW) Initialize = nullptr;
    decltype(&SymCleanup) Cleanup = nullptr;
    decltype(&StackWalk64) WalkStack = nullptr;
    decltype(&SymFunctionTableAccess64) FunctionTableAccess = nullptr;
    decltype(&SymGetModuleBase64) ModuleBase = nullptr;
};

// The table, bound at the first call for the whole process; null when the system folder has no
// dbghelp.dll or it lacks one of the functions.
[[nodiscard]] const DbghelpFunctions* DbghelpLibrary() noexcept;

} // namespace RevuvIrez
