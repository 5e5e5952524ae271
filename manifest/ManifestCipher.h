// Decryption of the manifest stream: a chained mode over 16-cycle TEA with big-endian words.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstdint>

namespace RevuvIrez
{

// The cipher's block length in bytes.
constexpr int ManifestBlockSize = 8;

// Decrypts one 8-byte block under a 16-byte key. input and output may be the same storage.
void DecryptBlock(const uint8_t input[ManifestBlockSize], const uint8_t* key,
                  uint8_t output[ManifestBlockSize]) noexcept;

// Turns a whole encrypted stream back into its body. On entry outputLength is the capacity of output;
// once the header is decrypted it holds the body length, which on success is the count of bytes written.
// 1 on success, 0 on failure (bad length, body too long or negative, trailing bytes not zero).
// Allocates nothing and reads the input once.
[[nodiscard]] int DecryptManifestData(const uint8_t* input, int32_t inputLength, const uint8_t* key,
                                      uint8_t* output, int32_t& outputLength) noexcept;

} // namespace RevuvIrez
