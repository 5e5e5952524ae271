// Where the framework's component-factory library is: the rules by which Morix.ini, beside the
// executable, names it and LoadLibraryW completes the name. Apart from the load, so that the sealing
// tool finds the same file the host checks.
#pragma once

namespace RevuvIrez
{

// File name of the framework's component-factory library.
constexpr wchar_t ComponentLibraryFile[] = L"MorixFact.dll";
// The framework's configuration file, beside the executable.
constexpr wchar_t ComponentConfigFile[] = L"Morix.ini";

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

// The path LoadLibraryW loads for a located path, in place: it appends ".dll" to a file name without a
// dot, so the check is to see that name too. 0 when the path names a folder (an empty file name, as a
// missing or unreadable Morix.ini, an empty "DLL" or one too long to hold leave behind: LoadLibraryW
// would load "<folder>\.dll", a library nobody configured) or the extension does not fit.
[[nodiscard]] int MakeLoadedLibraryPath(wchar_t* path) noexcept;

} // namespace RevuvIrez
