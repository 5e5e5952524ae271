// The bytes of a sealed stream that carry no meaning: fresh random ones, or ones derived from the key and
// the body for a build that must give the same manifest from the same files every time.
#pragma once

#include "manifest/ManifestEncrypt.h"

#include <cstdint>

namespace RevuvIrez
{

// Fills noise from the system's preferred random generator (BCryptGenRandom). 1 on success.
[[nodiscard]] int MakeSealNoise(SealNoise& noise) noexcept;

// Derives noise from the key and the body alone: the MD5 digest (RFC 1321, through CNG) of the 16 key
// bytes followed by the body's bytes gives, in order, the header byte (bits 3-7 used), the seven
// padding bytes and the two salt bytes. 1 on success; 0 when the platform gives no digest.
[[nodiscard]] int DeriveSealNoise(const uint8_t* key, const uint8_t* body, int32_t bodyLength,
                                  SealNoise& noise) noexcept;

} // namespace RevuvIrez
