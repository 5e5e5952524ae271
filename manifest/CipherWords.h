// What the manifest cipher and its inverse in the sealing tool share: the 16-cycle TEA constants, the
// plain stream's fixed overhead, and the big-endian words blocks and keys are read as. No Windows header.
#pragma once

#include <cstdint>

namespace RevuvIrez
{

constexpr uint32_t TeaDelta = 0x9E3779B9u;
constexpr int TeaCycles = 16; // half of the published 32
// Bytes of plain stream around the body: header byte, two salt bytes, seven trailing zeros.
constexpr int32_t ManifestStreamOverhead = 10;

inline uint32_t LoadBigEndian(const uint8_t* bytes) noexcept
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

inline void StoreBigEndian(uint32_t value, uint8_t* bytes) noexcept
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

} // namespace RevuvIrez
