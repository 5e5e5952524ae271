// Sealing side of the manifest cipher: the inverse of DecryptManifestData. Only the sealing tool and
// the tests make manifests; the host never encrypts, and its build does not link this code.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RevuvIrez
{

// The bytes of a plain stream that carry no meaning: the header byte's bits 3-7, the padding and the
// salt. Fresh random values for every manifest keep two seals of one body from looking alike.
struct SealNoise
{
    uint8_t HeaderBits = 0; // only bits 3-7 are used; bits 0-2 hold the padding length
    uint8_t Padding[7] = {};
    uint8_t Salt[2] = {};
};

// Encrypts one 8-byte block with the 16-cycle TEA that DecryptBlock undoes. input and output may be
// the same storage.
void EncryptBlock(const uint8_t input[8], const uint8_t* key, uint8_t output[8]) noexcept;

// The padding length that makes a stream around bodyLength bytes a whole number of blocks.
int SealPaddingLength(int32_t bodyLength) noexcept;

// Encrypts a whole plain stream in place with the chaining that DecryptManifestData undoes. length
// must be a multiple of 8.
void EncryptManifestStream(uint8_t* stream, size_t length, const uint8_t* key) noexcept;

// Lays out header byte, padding, salt, body and seven zero bytes and encrypts them, chained, into
// stream. false when the stream would exceed 2 GiB - 1 bytes (or body or key is missing).
[[nodiscard]] bool EncryptManifestData(const uint8_t* body, int32_t bodyLength, const uint8_t* key,
                                       const SealNoise& noise, std::vector<uint8_t>& stream);

} // namespace RevuvIrez
