// MD5 (RFC 1321) from the platform's cryptography (CNG), bound from the system folder's bcrypt.dll; where
// that is missing, every digest fails as one the platform cannot compute.
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// What an IMd5Source handed out.
enum class Md5Piece
{
    Piece,  // data and length hold the next piece
    End,    // the input has ended
    Failed, // the next piece cannot be had
};

// Hands out the bytes to digest one piece at a time, for input that is not in memory all at once.
class IMd5Source
{
public:
    // Sets data and length to the next piece, if there is one.
    [[nodiscard]] virtual Md5Piece NextPiece(const uint8_t*& data, uint32_t& length) noexcept = 0;

protected:
    ~IMd5Source() = default;
};

// The MD5 digest of length bytes at data; length 0 gives the digest of empty input. When the platform
// cannot compute it (or length is negative) the digest is all zeros, which no comparison accepts by
// chance.
void ComputeMd5(uint8_t digest[16], const uint8_t* data, int length) noexcept;

// How a digest of pieces went.
enum class Md5Result
{
    Computed,       // the digest is that of all the pieces
    PlatformFailed, // the platform cannot compute a digest
    SourceFailed,   // the source could not hand out a piece
};

// The MD5 digest of all the pieces source hands out, in their order. Unless Computed, the digest is
// all zeros.
[[nodiscard]] Md5Result ComputeMd5(uint8_t digest[16], IMd5Source& source) noexcept;

} // namespace RevuvIrez
