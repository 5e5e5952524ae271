#include "PEDamage.h"

#include "Files.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace TestHarness
{

namespace
{
uint32_t ReadU32(const std::vector<unsigned char>& bytes, size_t offset)
{
    uint32_t value = 0;
    if (offset + 4 <= bytes.size())
        memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Offset and size of the raw data of a PE file's ".text" section.
std::pair<size_t, size_t> TextSection(const std::vector<unsigned char>& image)
{
    const size_t nt = ReadU32(image, 0x3C);
    const size_t sections = ReadU32(image, nt + 6) & 0xFFFF;
    const size_t table = nt + 0x18 + 0xE0;
    for (size_t i = 0; i < sections && table + 40 * (i + 1) <= image.size(); ++i)
    {
        const size_t header = table + 40 * i;
        if (memcmp(&image[header], ".text\0", 6) == 0)
            return {ReadU32(image, header + 0x14), ReadU32(image, header + 0x10)};
    }
    return {0, 0};
}
} // namespace

void DamageCode(const std::wstring& path)
{
    std::vector<unsigned char> image = ReadBytes(path);
    const auto [offset, size] = TextSection(image);
    if (size == 0 || offset + size > image.size())
    {
        ADD_FAILURE() << Narrow(path) << " has no .text section";
        return;
    }
    image[offset + size / 2] ^= 0x5A;
    WriteBytes(path, image);
}

void ChangeEntryPoint(const std::wstring& path)
{
    std::vector<unsigned char> image = ReadBytes(path);
    const size_t field = ReadU32(image, 0x3C) + 0x18 + 0x10;
    if (field >= image.size())
    {
        ADD_FAILURE() << Narrow(path) << " is no PE file";
        return;
    }
    image[field] += 0x10;
    WriteBytes(path, image);
}

} // namespace TestHarness
