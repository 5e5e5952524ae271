#include "ManifestCipher.h"

namespace RevuvIrez
{

namespace
{
// Bytes of plain stream around the body: header byte, two salt bytes, seven trailing zeros.
constexpr int FixedOverhead = ManifestStreamOverhead;
constexpr int SaltLength = 2;
constexpr int TrailerLength = 7;
} // namespace

void DecryptBlock(const uint8_t input[ManifestBlockSize], const uint8_t* key,
                  uint8_t output[ManifestBlockSize]) noexcept
{
    // Both words are read before either is written, so output may alias input.
    uint32_t y = LoadBigEndian(input);
    uint32_t z = LoadBigEndian(input + 4);
    const uint32_t k0 = LoadBigEndian(key);
    const uint32_t k1 = LoadBigEndian(key + 4);
    const uint32_t k2 = LoadBigEndian(key + 8);
    const uint32_t k3 = LoadBigEndian(key + 12);
    uint32_t sum = TeaDelta * TeaCycles; // 0xE3779B90 modulo 2^32
    for (int cycle = 0; cycle < TeaCycles; ++cycle)
    {
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= TeaDelta;
    }
    StoreBigEndian(y, output);
    StoreBigEndian(z, output + 4);
}

int DecryptManifestData(const uint8_t* input, int32_t inputLength, const uint8_t* key, uint8_t* output,
                        int32_t& outputLength) noexcept
{
    if (input == nullptr || key == nullptr || output == nullptr)
        return 0;
    if (inputLength < 2 * ManifestBlockSize || inputLength % ManifestBlockSize != 0)
        return 0;

    uint8_t work[ManifestBlockSize];
    DecryptBlock(input, key, work);
    const int32_t paddingLength = work[0] & 7;
    // inputLength >= 16 and paddingLength <= 7, so this cannot overflow.
    const int32_t bodyLength = inputLength - paddingLength - FixedOverhead;
    if (bodyLength < 0 || outputLength < bodyLength)
        return 0;
    outputLength = bodyLength;

    // The plain stream is work XOR the block that went into the work block before (zeros at first).
    const uint8_t* previous = nullptr;
    const uint8_t* lastFed = input;
    int32_t nextOffset = ManifestBlockSize;
    int position = 1 + paddingLength; // the header byte and the padding are passed over
    const int64_t produced = int64_t{SaltLength} + bodyLength + TrailerLength;
    for (int64_t index = 0; index < produced; ++index)
    {
        if (position == ManifestBlockSize)
        {
            if (nextOffset > inputLength - ManifestBlockSize)
                return 0;
            previous = lastFed;
            lastFed = input + nextOffset;
            for (int i = 0; i < ManifestBlockSize; ++i)
                work[i] ^= lastFed[i];
            DecryptBlock(work, key, work);
            position = 0;
            nextOffset += ManifestBlockSize;
        }
        const uint8_t plain = static_cast<uint8_t>(work[position] ^ (previous ? previous[position] : 0));
        ++position;
        if (index < SaltLength)
            continue;
        if (index < SaltLength + bodyLength)
            output[index - SaltLength] = plain;
        else if (plain != 0)
            return 0;
    }
    return 1;
}

} // namespace RevuvIrez
