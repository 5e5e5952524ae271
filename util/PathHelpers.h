// Paths placed relative to the program directory. Capacities count the terminator.
#pragma once

#include "BoundedText.h" // IsRelativePath, PathCapacity

#include <string>

namespace RevuvIrez
{

// base + "\" + relative (no separator added when base ends in a backslash), without truncation.
[[nodiscard]] int JoinPath(const wchar_t* base, const wchar_t* relative, wchar_t* destination,
                           int count) noexcept;

// The executable's directory in a process-wide buffer that each call rewrites.
const wchar_t* GetModuleDir() noexcept;

// The program directory without a trailing backslash, cached once it could be computed.
const std::wstring& GetExeDir() noexcept;

// GetModuleDir() + "\" + relative (or the directory alone), cut silently to count - 1 characters.
[[nodiscard]] int MakeModulePath(const wchar_t* relative, wchar_t* destination, int count) noexcept;

// A relative path placed in the executable's directory; an absolute one copied as it is.
[[nodiscard]] int ResolvePath(const wchar_t* path, wchar_t* destination, int count) noexcept;

// 1 when the resolved path names an existing file or directory.
[[nodiscard]] int PathExists(const wchar_t* path) noexcept;

// The resolved path's text before its last backslash or forward slash, whichever is later.
[[nodiscard]] int GetParentDir(const wchar_t* path, wchar_t* destination, int count) noexcept;

} // namespace RevuvIrez
