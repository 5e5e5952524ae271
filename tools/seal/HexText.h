// Keys and digests as the command line writes them: hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace RevuvIrez
{

// Parses 32 hexadecimal digits (either case) into 16 key bytes. 1 on success; 0 leaves key untouched.
[[nodiscard]] int ParseHexKey(const std::wstring& text, uint8_t key[16]) noexcept;

// count bytes as lower-case hexadecimal digits, two per byte.
std::wstring FormatHex(const uint8_t* bytes, size_t count);

} // namespace RevuvIrez
