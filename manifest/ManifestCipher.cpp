#include "ManifestCipher.h"

#include <cstring>

namespace RevuvIrez
{

namespace
{
// Bytes of plain stream around the body: header byte, two salt bytes, seven trailing zeros.
constexpr int FixedOverhead = ManifestStreamOverhead;
constexpr int SaltLength = 2;
constexpr int TrailerLength = 7;

// The block cipher on two words held in registers, under a key already read into words: the one loop
// that both entry points share, so that the key is read once per stream rather than once per block.
inline void DecryptWords(uint32_t& y, uint32_t& z, const uint32_t k[4]) noexcept
{
    uint32_t sum = TeaDelta * TeaCycles; // 0xE3779B90 modulo 2^32
    for (int cycle = 0; cycle < TeaCycles; ++cycle)
    {
        z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
        y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
        sum -= TeaDelta;
    }
}

void LoadKey(const uint8_t* key, uint32_t k[4]) noexcept
{
    for (int i = 0; i < 4; ++i)
        k[i] = LoadBigEndian(key + 4 * i);
}

// Where the body lies in the plain stream: its first offset and the one past it.
struct BodySpan
{
    int32_t Start = 0;
    int32_t End = 0;
};

// Reads the body's place from the stream's header byte, and its length into outputLength; false when
// the stream is too short for its padding or the body would not fit outputLength.
inline bool ReadHeader(uint8_t header, int32_t inputLength, int32_t& outputLength, BodySpan& body) noexcept
{
    const int32_t paddingLength = header & 7;
    // inputLength >= 16 and paddingLength <= 7, so this cannot overflow.
    const int32_t bodyLength = inputLength - paddingLength - FixedOverhead;
    if (bodyLength < 0 || outputLength < bodyLength)
        return false;
    outputLength = bodyLength;
    // The header byte, the padding and the salt come before the body.
    body.Start = 1 + paddingLength + SaltLength;
    body.End = body.Start + bodyLength;
    return true;
}

// A block at an edge of the body, byte by byte in stream order: the body is written whole before the
// trailing zeros are looked at. False when a byte of the trailer is not zero.
inline bool CopyEdgeBlock(const uint8_t plain[ManifestBlockSize], int32_t offset, BodySpan body,
                          int32_t trailerStart, uint8_t* output) noexcept
{
    for (int32_t i = 0; i < ManifestBlockSize; ++i)
    {
        const int32_t at = offset + i;
        if (at >= body.Start && at < body.End)
            output[at - body.Start] = plain[i];
        else if (at >= trailerStart && plain[i] != 0)
            return false;
    }
    return true;
}
} // namespace

void DecryptBlock(const uint8_t input[ManifestBlockSize], const uint8_t* key,
                  uint8_t output[ManifestBlockSize]) noexcept
{
    uint32_t k[4];
    LoadKey(key, k);
    // Both words are read before either is written, so output may alias input.
    uint32_t y = LoadBigEndian(input);
    uint32_t z = LoadBigEndian(input + 4);
    DecryptWords(y, z, k);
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
    uint32_t k[4];
    LoadKey(key, k);

    // Block i of the plain stream is X(i) XOR C(i - 1), where X(i) = D(C(i) XOR X(i - 1)), C(i) is the
    // i-th block of the input, and C(-1) and X(-1) are zeros. Each X depends on the one before: the
    // blocks are decrypted one after another, with the chain's words kept in locals of this loop.
    uint32_t x0 = 0;
    uint32_t x1 = 0;
    uint32_t previous0 = 0;
    uint32_t previous1 = 0;
    BodySpan body;
    const int32_t trailerStart = inputLength - TrailerLength;
    for (int32_t offset = 0; offset < inputLength; offset += ManifestBlockSize)
    {
        // The input block is read whole before any output is written, and the output of a block lies
        // before the block's end: so output may be the input itself.
        const uint32_t cipher0 = LoadBigEndian(input + offset);
        const uint32_t cipher1 = LoadBigEndian(input + offset + 4);
        x0 ^= cipher0;
        x1 ^= cipher1;
        DecryptWords(x0, x1, k);
        uint8_t plain[ManifestBlockSize];
        StoreBigEndian(x0 ^ previous0, plain);
        StoreBigEndian(x1 ^ previous1, plain + 4);
        previous0 = cipher0;
        previous1 = cipher1;

        if (offset == 0 && !ReadHeader(plain[0], inputLength, outputLength, body))
            return 0;
        if (offset >= body.Start && offset + ManifestBlockSize <= body.End)
            std::memcpy(output + (offset - body.Start), plain, ManifestBlockSize);
        else if (!CopyEdgeBlock(plain, offset, body, trailerStart, output))
            return 0;
    }
    return 1;
}

} // namespace RevuvIrez
