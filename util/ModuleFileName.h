// A module's full file name and its directory, read into buffers of the caller's size.
#pragma once

#include <windows.h> // HMODULE

namespace RevuvIrez
{

// Reads the full file name of module (GetModuleFileNameW) into destination, capacity characters with
// the terminator, which is always written: a longer name is cut to its first capacity - 1 characters
// (GetModuleFileNameW itself leaves a cut name unterminated on Windows XP), and a name that cannot be
// had leaves the text empty. 1 when the whole name was read; 0 when it was cut or missing.
[[nodiscard]] int ReadModuleFileName(HMODULE module, wchar_t* destination, int capacity) noexcept;

// ReadModuleFileName cut at its last backslash: the module's directory without a trailing backslash
// (the whole text when it has no backslash). The same result as ReadModuleFileName.
[[nodiscard]] int ReadModuleDir(HMODULE module, wchar_t* destination, int capacity) noexcept;

} // namespace RevuvIrez
