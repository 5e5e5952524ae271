// The key that every manifest of this deployment is encrypted under.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// The key's length in bytes: ten characters of text, then six byte values.
constexpr int ManifestKeySize = 16;

// Fills the process-wide key buffer from the build's REVUVIREZ_MANIFEST_KEY setting (16 key bytes and
// a zero byte) and returns its address. Runs once, during static initialisation.
const uint8_t* BuildManifestKey() noexcept;

// The process-wide key: the buffer that BuildManifestKey filled. The manifest loader decrypts with it.
extern const uint8_t* const ManifestKey;

} // namespace RevuvIrez
