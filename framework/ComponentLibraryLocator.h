// Finding and loading the framework's component-factory library, MorixFact.dll, through Morix.ini.
#pragma once

#include <windows.h>

namespace RevuvIrez
{

// File name of the framework's component-factory library.
constexpr wchar_t ComponentLibraryFile[] = L"MorixFact.dll";
// The framework's configuration file, beside the executable.
constexpr wchar_t ComponentConfigFile[] = L"Morix.ini";

// MorixFact.dll as the process has it already (no file read, no trust check, no reference added), or
// else located through Morix.ini, trust-checked and loaded for the rest of the process; null when it
// cannot be located or loaded, or the located path names a folder. A file name without an extension
// gets ".dll", as LoadLibraryW would give it, before the check.
[[nodiscard]] HMODULE LocateFactoryLibrary() noexcept;

// The configuration file that currentFile leads to through its redirect chain. 0 and an empty
// destination when a path does not fit or the chain holds more than MaxAbsoluteRedirects absolute
// redirects.
[[nodiscard]] int ResolveConfigFile(const wchar_t* currentFile, wchar_t* destination, int capacity) noexcept;

// The library path that configFile names (PathCapacity characters). 0 and an empty destination when a
// default folder or a join does not fit.
[[nodiscard]] int ResolveLibraryPath(const wchar_t* configFile, wchar_t* destination) noexcept;

// One value of section "361" of file, trimmed of leading and trailing blanks and tabs, with
// defaultValue (null for none) when the key is missing. A value that does not fit capacity leaves the
// destination empty and gives 0.
[[nodiscard]] int ReadComponentValue(const wchar_t* file, const wchar_t* defaultValue, const wchar_t* key,
                                     wchar_t* destination, int capacity) noexcept;

} // namespace RevuvIrez
