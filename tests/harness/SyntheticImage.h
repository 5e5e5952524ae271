// Synthetic PE images built byte by byte, for the malformed cases and the layouts that no compiler
// makes: headers far into the file, code sections that take more than one read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TestHarness
{

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& image, size_t offset, uint16_t value)
{
    std::memcpy(&image[offset], &value, 2);
}
inline void Put32(Bytes& image, size_t offset, uint32_t value)
{
    std::memcpy(&image[offset], &value, 4);
}

// A PE image: DOS header, NT headers at ntOffset, the section table 224 bytes behind the start of the
// optional header, and each section's raw data (filled with its own byte) from 0x400 on, or from the
// next 0x200 boundary behind a table that reaches further.
struct SyntheticSection
{
    std::string Name;                      // up to 8 bytes, copied as they are
    uint32_t Characteristics = 0x60000020; // code, executable, readable
    uint32_t RawSize = 0x200;
    uint8_t Fill = 0xCC;
    int64_t RawPointer = -1; // -1: placed behind the previous section
};

inline constexpr uint32_t NtOffset = 0x80;
inline constexpr uint32_t OptionalStart = NtOffset + 0x18;
inline constexpr uint32_t TableStart = OptionalStart + 0xE0;

inline Bytes BuildImage(const std::vector<SyntheticSection>& sections, uint32_t entryPoint = 0x1234,
                        uint16_t magic = 0x10B, uint32_t ntOffset = NtOffset)
{
    const uint32_t optionalStart = ntOffset + 0x18;
    const uint32_t tableStart = optionalStart + 0xE0;
    const uint32_t tableEnd = tableStart + static_cast<uint32_t>(sections.size()) * 40;
    uint32_t next = std::max<uint32_t>(0x400, (tableEnd + 0x1FF) & ~0x1FFu);
    Bytes image(next, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, ntOffset);
    Put32(image, ntOffset, 0x00004550);
    Put16(image, ntOffset + 4, 0x014C);
    Put16(image, ntOffset + 6, static_cast<uint16_t>(sections.size()));
    Put16(image, ntOffset + 20, magic == 0x20B ? 0xF0 : 0xE0); // SizeOfOptionalHeader: not consulted
    Put16(image, optionalStart, magic);
    Put32(image, optionalStart + 0x10, entryPoint);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const SyntheticSection& s = sections[i];
        const size_t header = tableStart + i * 40;
        std::memcpy(&image[header], s.Name.data(), std::min<size_t>(s.Name.size(), 8));
        const uint32_t pointer = s.RawPointer >= 0 ? static_cast<uint32_t>(s.RawPointer) : next;
        Put32(image, header + 0x10, s.RawSize);
        Put32(image, header + 0x14, pointer);
        Put32(image, header + 0x24, s.Characteristics);
        if (s.RawPointer < 0)
        {
            image.resize(next + s.RawSize, s.Fill);
            next += s.RawSize;
        }
    }
    return image;
}

} // namespace TestHarness
