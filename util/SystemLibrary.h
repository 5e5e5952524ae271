// Platform libraries taken from the system folder only, whatever lies beside the program.
#pragma once

#include <windows.h> // HMODULE

namespace RevuvIrez
{

// Loads the platform library fileName (a bare file name such as L"shell32.dll") from the system folder
// and nowhere else, its own imports searched there too (LOAD_LIBRARY_SEARCH_SYSTEM32) where the loader
// supports that: the program's own folder, the current folder and PATH are never searched, so a file of
// that name planted beside the program is not loaded. Null when the system folder has no such library.
// The process-wide search order is left as it is.
//
// The programs' delay-loaded platform libraries (bcrypt, gdiplus, version) are loaded through here too:
// this file also holds the delay-load hook, which the build's delay-load libraries make every program
// that uses them link.
[[nodiscard]] HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept;

} // namespace RevuvIrez
