#include "PEImage.h"

#include "util/IgnoreResult.h"
#include "util/TextPass.h" // LowerAscii

namespace RevuvIrez
{

namespace
{
constexpr uint16_t DosSignature = 0x5A4D;    // "MZ"
constexpr uint32_t NtSignature = 0x00004550; // "PE\0\0"
constexpr uint64_t NtOffsetField = 0x3C;     // e_lfanew in the DOS header
constexpr uint64_t SectionCountField = 6;    // NumberOfSections, behind the NT signature
constexpr uint64_t OptionalHeaderStart = 0x18;
constexpr uint64_t EntryPointField = 0x10;   // AddressOfEntryPoint in the optional header
constexpr uint64_t SectionTableStart = 0xE0; // the size of a PE32 optional header, also used for PE32+
constexpr uint64_t SectionHeaderSize = 40;
constexpr uint64_t RawSizeField = 0x10;
constexpr uint64_t RawPointerField = 0x14;
constexpr uint64_t CharacteristicsField = 0x24;
constexpr uint32_t CodeCharacteristic = 0x00000020; // IMAGE_SCN_CNT_CODE

static_assert(DosHeaderLength == NtOffsetField + 4, "the DOS header's bytes end with e_lfanew");
static_assert(NtSignatureLength == sizeof(NtSignature), "the NT signature is one 32-bit value");

// Every read goes through here: false when the field does not lie wholly within the bytes. Offsets
// are 64-bit and come from 32-bit fields, so the sums below cannot wrap.
class ByteView
{
public:
    ByteView(const uint8_t* bytes, size_t size) : Bytes(bytes), Size(size) {}

    [[nodiscard]] bool Contains(uint64_t offset, uint64_t length) const
    {
        return offset <= Size && length <= Size - offset;
    }
    [[nodiscard]] bool Read16(uint64_t offset, uint16_t& value) const
    {
        if (!Contains(offset, 2))
            return false;
        const uint8_t* p = Bytes + offset;
        value = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return true;
    }
    [[nodiscard]] bool Read32(uint64_t offset, uint32_t& value) const
    {
        if (!Contains(offset, 4))
            return false;
        const uint8_t* p = Bytes + offset;
        value = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
        return true;
    }
    // Call only when the 8-byte Name field at offset lies within the bytes.
    bool NameIsText(uint64_t offset) const
    {
        static const char Text[] = ".text";
        const uint8_t* name = Bytes + offset;
        for (int i = 0; i < 5; ++i)
        {
            if (LowerAscii(name[i]) != static_cast<uint8_t>(Text[i]))
                return false;
        }
        return name[5] == 0;
    }

private:
    const uint8_t* Bytes;
    size_t Size;
};
} // namespace

bool ReadNtHeadersOffset(const uint8_t* head, size_t count, uint32_t& ntOffset) noexcept
{
    const ByteView view(head, head != nullptr ? count : 0);
    uint16_t dosSignature = 0;
    return view.Read16(0, dosSignature) && dosSignature == DosSignature &&
           view.Read32(NtOffsetField, ntOffset);
}

bool HasNtSignature(const uint8_t* bytes, size_t count) noexcept
{
    const ByteView view(bytes, bytes != nullptr ? count : 0);
    uint32_t ntSignature = 0;
    return view.Read32(0, ntSignature) && ntSignature == NtSignature;
}

PEImageLayout AnalyzePEHeaders(const uint8_t* head, size_t count, uint64_t fileSize) noexcept
{
    const PEImageLayout failed;
    if (head == nullptr || count > fileSize)
        return failed;
    const ByteView view(head, count);

    uint32_t ntOffset = 0;
    if (!ReadNtHeadersOffset(head, count, ntOffset))
        return failed;

    // e_lfanew is signed in the format; one with the top bit set lies beyond any file of 2 GiB or less
    // and fails the bounds checks like any other offset past the end.
    const uint64_t nt = ntOffset;
    uint16_t sectionCount = 0;
    uint32_t entryPoint = 0;
    if (!view.Contains(nt, NtSignatureLength) || !HasNtSignature(head + nt, NtSignatureLength) ||
        !view.Read16(nt + SectionCountField, sectionCount) ||
        !view.Read32(nt + OptionalHeaderStart + EntryPointField, entryPoint))
        return failed;

    // With no sections there is no table to read, wherever it would start.
    const uint64_t table = nt + OptionalHeaderStart + SectionTableStart;
    if (sectionCount > 0 && !view.Contains(table, sectionCount * SectionHeaderSize))
        return failed;

    PEImageLayout layout;
    layout.NtHeaders = ntOffset;
    layout.OptionalHeader = static_cast<uint32_t>(nt + OptionalHeaderStart);
    layout.SectionTable = static_cast<uint32_t>(table);
    layout.SectionCount = sectionCount;
    layout.EntryPoint = entryPoint;

    for (uint64_t index = 0; index < sectionCount; ++index)
    {
        const uint64_t header = table + index * SectionHeaderSize;
        uint32_t characteristics = 0;
        uint32_t rawSize = 0;
        uint32_t rawPointer = 0;
        // The whole table is in the bytes (checked above), so these reads succeed and their results are
        // not examined.
        IgnoreResult(view.Read32(header + CharacteristicsField, characteristics));
        if ((characteristics & CodeCharacteristic) == 0 || !view.NameIsText(header))
            continue;
        IgnoreResult(view.Read32(header + RawSizeField, rawSize));
        IgnoreResult(view.Read32(header + RawPointerField, rawPointer));
        // Offsets and sizes below 2^32 each: the sum cannot wrap.
        if (uint64_t{rawPointer} + rawSize > fileSize)
            return failed;
        layout.HasCodeSection = true;
        layout.CodeOffset = rawPointer;
        layout.CodeLength = rawSize;
        break;
    }
    layout.Valid = true;
    return layout;
}

PEImageLayout AnalyzePEImage(const uint8_t* image, size_t size) noexcept
{
    return AnalyzePEHeaders(image, size, size);
}

uint64_t PEHeadLength(const uint8_t* head, size_t count) noexcept
{
    const ByteView view(head, head != nullptr ? count : 0);
    uint16_t dosSignature = 0;
    if (view.Read16(0, dosSignature) && dosSignature != DosSignature)
        return count;
    uint32_t ntOffset = 0;
    if (!view.Read32(NtOffsetField, ntOffset))
        return NtOffsetField + 4;
    const uint64_t nt = ntOffset;
    uint32_t ntSignature = 0;
    if (view.Read32(nt, ntSignature) && ntSignature != NtSignature)
        return count;
    const uint64_t entryPointEnd = nt + OptionalHeaderStart + EntryPointField + 4;
    uint16_t sectionCount = 0;
    if (!view.Contains(0, entryPointEnd) || !view.Read16(nt + SectionCountField, sectionCount))
        return entryPointEnd;
    return sectionCount > 0 ? nt + OptionalHeaderStart + SectionTableStart + sectionCount * SectionHeaderSize
                            : entryPointEnd;
}

const uint8_t* FindCodeSpan(const uint8_t* image, const PEImageLayout& layout, int& length) noexcept
{
    if (image == nullptr || !layout.Valid || !layout.HasCodeSection)
        return nullptr;
    // The span lies within the file (checked by the analysis), and files are below 2 GiB, so the length
    // fits.
    length = static_cast<int>(layout.CodeLength);
    return image + layout.CodeOffset;
}

} // namespace RevuvIrez
