#include "SealRandom.h"

#include "manifest/ManifestKey.h" // ManifestKeySize
#include "manifest/Md5.h"
#include "util/BcryptFunctions.h"
#include "util/NoThrow.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

namespace RevuvIrez
{

namespace
{
constexpr size_t NoiseSize = 1 + sizeof(SealNoise::Padding) + sizeof(SealNoise::Salt);

void SpreadNoise(const uint8_t* bytes, SealNoise& noise) noexcept
{
    noise.HeaderBits = bytes[0];
    std::copy(bytes + 1, bytes + 1 + sizeof(noise.Padding), noise.Padding);
    std::copy(bytes + 1 + sizeof(noise.Padding), bytes + NoiseSize, noise.Salt);
}
} // namespace

int MakeSealNoise(SealNoise& noise) noexcept
{
    const BcryptFunctions* const bcrypt = BcryptLibrary();
    uint8_t bytes[NoiseSize];
    if (bcrypt == nullptr || bcrypt->GenRandom(/* hAlgorithm */ nullptr, bytes, sizeof(bytes),
                                               BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
        return 0;
    SpreadNoise(bytes, noise);
    return 1;
}

int DeriveSealNoise(const uint8_t* key, const uint8_t* body, int32_t bodyLength, SealNoise& noise) noexcept
{
    static_assert(NoiseSize <= 16, "an MD5 digest gives 16 bytes");
    if (key == nullptr || bodyLength < 0 || (bodyLength > 0 && body == nullptr) ||
        bodyLength > INT32_MAX - ManifestKeySize)
        return 0;
    return NoThrow(0, [&] {
        std::vector<uint8_t> input(key, key + ManifestKeySize);
        input.insert(input.end(), body, body + bodyLength);
        uint8_t digest[16];
        ComputeMd5(digest, input.data(), static_cast<int>(input.size()));
        // ComputeMd5 gives sixteen zero bytes when the platform cannot digest. Such noise would not depend
        // on the key and the body, so it counts as a failure (a true digest of all zeros is too unlikely
        // to matter).
        if (std::all_of(digest, digest + 16, [](uint8_t byte) { return byte == 0; }))
            return 0;
        SpreadNoise(digest, noise);
        return 1;
    });
}

} // namespace RevuvIrez
