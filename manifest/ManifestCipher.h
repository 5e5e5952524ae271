// Decryption of the manifest stream: a chained mode over 16-cycle TEA with big-endian words.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// The cipher's block length in bytes.
constexpr int ManifestBlockSize = 8;
// Bytes of plain stream around the body: header byte, two salt bytes, seven trailing zeros.
constexpr int32_t ManifestStreamOverhead = 10;

// The block cipher, which EncryptBlock in ManifestEncrypt.h inverts: TEA with 16 cycles (half of the
// published 32), blocks and keys read as big-endian 32-bit words.
constexpr uint32_t TeaDelta = 0x9E3779B9u;
constexpr int TeaCycles = 16;

// The big-endian word at bytes[0..3].
inline uint32_t LoadBigEndian(const uint8_t* bytes) noexcept
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Stores value as a big-endian word at bytes[0..3].
inline void StoreBigEndian(uint32_t value, uint8_t* bytes) noexcept
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Decrypts one 8-byte block under a 16-byte key. input and output may be the same storage.
void DecryptBlock(const uint8_t input[ManifestBlockSize], const uint8_t* key,
                  uint8_t output[ManifestBlockSize]) noexcept;

// Turns a whole encrypted stream back into its body. On entry outputLength is the capacity of output;
// once the header is decrypted it holds the body length, which on success is the count of bytes written.
// 1 on success, 0 on failure (bad length, body too long or negative, trailing bytes not zero).
// Allocates nothing and reads the input once. output may be input itself (the body then replaces the
// stream's first bytes), but must not overlap it otherwise.
[[nodiscard]] int DecryptManifestData(const uint8_t* input, int32_t inputLength, const uint8_t* key,
                                      uint8_t* output, int32_t& outputLength) noexcept;

} // namespace RevuvIrez
