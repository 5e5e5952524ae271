// Sorting the entries of one trust table batch by their keys.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include "FileTrustTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RevuvIrez
{

// A code unit as an unsigned 16-bit value, whatever wchar_t is where this is built.
constexpr uint32_t CodeUnitValue(wchar_t unit) noexcept
{
    return static_cast<uint16_t>(unit);
}

// Sorts count entries whose keys share one prefix and whose suffixes lie in units: by suffix, code
// units compared as unsigned 16-bit values and a proper prefix first, and entries of equal suffixes in
// the order of their offsets (the order they were added). repeats then holds count flags, 1 for each
// entry whose key is that of the entry before it. Throws std::bad_alloc, before any entry moves.
void SortBySuffix(const wchar_t* units, FileTrustEntry* entries, size_t count, std::vector<uint8_t>& repeats);

} // namespace RevuvIrez
