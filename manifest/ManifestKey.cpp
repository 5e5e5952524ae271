#include "ManifestKey.h"

#include "ManifestKeyValue.h" // generated from REVUVIREZ_MANIFEST_KEY at configure time

#include <cstring>

namespace RevuvIrez
{

namespace
{
constexpr int KeyTextLength = 10;
static_assert(sizeof(ManifestKeyConfig::Text) == KeyTextLength, "the key's text is ten characters");
static_assert(sizeof(ManifestKeyConfig::Values) == ManifestKeySize - KeyTextLength, "six byte values");

// The key bytes and a zero byte behind them; written once before the entry point runs.
uint8_t KeyBuffer[ManifestKeySize + 1];
} // namespace

const uint8_t* BuildManifestKey() noexcept
{
    std::memcpy(KeyBuffer, ManifestKeyConfig::Text, KeyTextLength);
    std::memcpy(KeyBuffer + KeyTextLength, ManifestKeyConfig::Values, ManifestKeySize - KeyTextLength);
    KeyBuffer[ManifestKeySize] = 0;
    return KeyBuffer;
}

// Dynamic initialisation: this file is linked whenever something uses ManifestKey, so the key is in
// place before wWinMain. Code that runs during static initialisation itself must not load manifests.
const uint8_t* const ManifestKey = BuildManifestKey();

} // namespace RevuvIrez
