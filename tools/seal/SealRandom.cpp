#include "SealRandom.h"

#include <windows.h>

#include <bcrypt.h> // BCryptGenRandom

namespace RevuvIrez
{

int MakeSealNoise(SealNoise& noise) noexcept
{
    uint8_t bytes[1 + sizeof(noise.Padding) + sizeof(noise.Salt)];
    if (BCryptGenRandom(/* hAlgorithm */ nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
        return 0;
    noise.HeaderBits = bytes[0];
    for (size_t i = 0; i < sizeof(noise.Padding); ++i)
        noise.Padding[i] = bytes[1 + i];
    noise.Salt[0] = bytes[1 + sizeof(noise.Padding)];
    noise.Salt[1] = bytes[2 + sizeof(noise.Padding)];
    return 1;
}

} // namespace RevuvIrez
