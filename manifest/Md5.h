// MD5 (RFC 1321) from the platform's cryptography (CNG).
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// The MD5 digest of length bytes at data; length 0 gives the digest of empty input. When the platform
// cannot compute it (or length is negative) the digest is all zeros, which no comparison accepts by
// chance.
void ComputeMd5(uint8_t digest[16], const uint8_t* data, int length) noexcept;

} // namespace RevuvIrez
