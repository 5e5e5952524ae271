// MD5 (RFC 1321) from the platform's cryptography (CNG).
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// Hands out the bytes to digest one piece at a time, for input that is not in memory all at once.
class IMd5Source
{
public:
    // Sets data and length to the next piece: 1 with a piece, 0 when the input has ended, -1 when it
    // cannot be had.
    [[nodiscard]] virtual int NextPiece(const uint8_t*& data, uint32_t& length) noexcept = 0;

protected:
    ~IMd5Source() = default;
};

// The MD5 digest of length bytes at data; length 0 gives the digest of empty input. When the platform
// cannot compute it (or length is negative) the digest is all zeros, which no comparison accepts by
// chance.
void ComputeMd5(uint8_t digest[16], const uint8_t* data, int length) noexcept;

// The MD5 digest of all the pieces source hands out, in their order. 1 when computed; 0 when the
// platform cannot compute it; -1 when the source failed. Unless 1, the digest is all zeros.
[[nodiscard]] int ComputeMd5(uint8_t digest[16], IMd5Source& source) noexcept;

} // namespace RevuvIrez
