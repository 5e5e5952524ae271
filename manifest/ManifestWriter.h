// Building a manifest body: the layout that ReadManifestBody reads. Like the encryption, this is the
// sealing side, which the host does not link. Byte-level code: no Windows header.
#pragma once

#include "ManifestReader.h" // ManifestRecord

#include <cstdint>
#include <string>
#include <vector>

namespace RevuvIrez
{

// The longest text a body can hold: its byte count is a 16-bit value.
constexpr size_t MaxManifestTextUnits = 0xFFFF / 2;

// Appends tag, version, the record count and the records. false when a text is longer than
// MaxManifestTextUnits or there are more than INT32_MAX records (body is then unchanged).
[[nodiscard]] bool BuildManifestBody(const std::wstring& tag, int32_t version,
                                     const std::vector<ManifestRecord>& records, std::vector<uint8_t>& body);

} // namespace RevuvIrez
