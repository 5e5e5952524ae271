#include "ManifestEncrypt.h"

#include "ManifestCipher.h"

#include <cstring>

namespace RevuvIrez
{

namespace
{
constexpr int BlockSize = ManifestBlockSize;
constexpr int32_t FixedOverhead = ManifestStreamOverhead;
} // namespace

void EncryptBlock(const uint8_t input[8], const uint8_t* key, uint8_t output[8]) noexcept
{
    uint32_t y = LoadBigEndian(input);
    uint32_t z = LoadBigEndian(input + 4);
    const uint32_t k0 = LoadBigEndian(key);
    const uint32_t k1 = LoadBigEndian(key + 4);
    const uint32_t k2 = LoadBigEndian(key + 8);
    const uint32_t k3 = LoadBigEndian(key + 12);
    uint32_t sum = 0;
    for (int cycle = 0; cycle < TeaCycles; ++cycle)
    {
        sum += TeaDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    StoreBigEndian(y, output);
    StoreBigEndian(z, output + 4);
}

int SealPaddingLength(int32_t bodyLength) noexcept
{
    const int32_t rest = static_cast<int32_t>((int64_t{bodyLength} + FixedOverhead) % BlockSize);
    return rest == 0 ? 0 : BlockSize - rest;
}

void EncryptManifestStream(uint8_t* stream, size_t length, const uint8_t* key) noexcept
{
    // Block by block: X(k) = p(k) ^ w(k-1); w(k) = T(X(k)) ^ X(k-1), with w(-1) = X(-1) = 0.
    uint8_t previousCipher[BlockSize] = {};
    uint8_t previousWork[BlockSize] = {};
    for (size_t offset = 0; offset + BlockSize <= length; offset += BlockSize)
    {
        uint8_t* block = stream + offset;
        uint8_t work[BlockSize];
        for (int i = 0; i < BlockSize; ++i)
            work[i] = static_cast<uint8_t>(block[i] ^ previousCipher[i]);
        EncryptBlock(work, key, block);
        for (int i = 0; i < BlockSize; ++i)
            block[i] ^= previousWork[i];
        std::memcpy(previousCipher, block, BlockSize);
        std::memcpy(previousWork, work, BlockSize);
    }
}

bool EncryptManifestData(const uint8_t* body, int32_t bodyLength, const uint8_t* key, const SealNoise& noise,
                         std::vector<uint8_t>& stream)
{
    if (bodyLength < 0 || (bodyLength > 0 && body == nullptr) || key == nullptr)
        return false;
    const int padding = SealPaddingLength(bodyLength);
    const int64_t length = int64_t{bodyLength} + padding + FixedOverhead;
    if (length > INT32_MAX)
        return false;

    // The plain stream first; the trailing seven bytes stay zero.
    stream.assign(static_cast<size_t>(length), 0);
    stream[0] = static_cast<uint8_t>((noise.HeaderBits & 0xF8) | padding);
    std::memcpy(&stream[1], noise.Padding, static_cast<size_t>(padding));
    std::memcpy(&stream[1 + padding], noise.Salt, sizeof(noise.Salt));
    if (bodyLength > 0)
        std::memcpy(&stream[3 + padding], body, static_cast<size_t>(bodyLength));

    EncryptManifestStream(stream.data(), stream.size(), key);
    return true;
}

} // namespace RevuvIrez
