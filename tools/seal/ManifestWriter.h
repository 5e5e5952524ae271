// Building a manifest body: the layout that ReadManifestBody reads. No Windows header here.
#pragma once

#include "manifest/ManifestReader.h" // ManifestRecord

#include <cstdint>
#include <string>
#include <vector>

namespace RevuvIrez
{

// The longest text a body can hold: its byte count is a 16-bit value.
constexpr size_t MaxManifestTextUnits = 0xFFFF / 2;

// Appends tag, version, the record count and the records. 0 when a text is longer than
// MaxManifestTextUnits or there are more than INT32_MAX records (body is then unchanged).
[[nodiscard]] int BuildManifestBody(const std::wstring& tag, int32_t version,
                                    const std::vector<ManifestRecord>& records, std::vector<uint8_t>& body);

// Parses 32 hexadecimal digits (either case) into 16 key bytes. 1 on success; 0 leaves key untouched.
[[nodiscard]] int ParseHexKey(const std::wstring& text, uint8_t key[16]) noexcept;

// count bytes as lower-case hexadecimal digits, two per byte.
std::wstring FormatHex(const uint8_t* bytes, size_t count);

} // namespace RevuvIrez
