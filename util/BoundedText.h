// Copies and appends that refuse rather than cut. Capacities count the terminator.
// Pure text code: no Windows header, so the parsers that use it also build natively.
#pragma once

namespace RevuvIrez
{

// Copies source only when its length is below capacity; otherwise destination is untouched. 1 or 0.
int CopyIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// Copies the first count characters of source and terminates them, only when 1 <= count < capacity.
int CopyCount(int count, wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// Appends source only when both lengths together stay below capacity; otherwise untouched. 1 or 0.
int AppendIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// 0 (absolute) when path holds a colon anywhere or begins with a backslash; 1 (relative) otherwise,
// also for a missing or empty path and for one that begins with a forward slash.
int IsRelativePath(const wchar_t* path) noexcept;

} // namespace RevuvIrez
