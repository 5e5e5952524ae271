// Random bytes for the meaningless parts of a sealed stream.
#pragma once

#include "manifest/ManifestEncrypt.h"

namespace RevuvIrez
{

// Fills noise from the system's preferred random generator (BCryptGenRandom). 1 on success.
[[nodiscard]] int MakeSealNoise(SealNoise& noise) noexcept;

} // namespace RevuvIrez
