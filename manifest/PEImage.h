// The few PE/COFF fields the integrity check uses, picked out of a file's bytes with every offset
// checked first. Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RevuvIrez
{

// Where the fields of one PE file lie, as offsets into its bytes.
struct PEImageLayout
{
    bool Valid = false;          // both signatures, the headers and the section table were found
    uint32_t NtHeaders = 0;      // offset of the NT signature
    uint32_t OptionalHeader = 0; // NtHeaders + 0x18
    uint32_t SectionTable = 0;   // OptionalHeader + 0xE0, whatever SizeOfOptionalHeader says
    int32_t SectionCount = 0;    // NumberOfSections
    uint32_t EntryPoint = 0;     // AddressOfEntryPoint
    bool HasCodeSection = false; // a section qualifies as the code section
    uint32_t CodeOffset = 0;     // PointerToRawData of that section
    uint32_t CodeLength = 0;     // SizeOfRawData of that section
};

// How many leading bytes of a file hold the DOS header's fields that lead to the NT headers.
constexpr size_t DosHeaderLength = 0x40;
// Length of the NT signature "PE\0\0".
constexpr size_t NtSignatureLength = 4;

// Whether the count bytes at head begin with the DOS signature "MZ" and hold the NT headers' offset
// (e_lfanew, at 0x3C), which then goes to ntOffset: DosHeaderLength bytes or more are needed.
[[nodiscard]] bool ReadNtHeadersOffset(const uint8_t* head, size_t count, uint32_t& ntOffset) noexcept;

// Whether the count bytes at bytes begin with the NT signature "PE\0\0".
[[nodiscard]] bool HasNtSignature(const uint8_t* bytes, size_t count) noexcept;

// Analyses a file of fileSize bytes from its first count bytes at head. Every header field and the
// section table must lie within the head; the code section's raw data must lie within the file. The
// first section header whose Characteristics carry IMAGE_SCN_CNT_CODE and whose Name is ".text" (ASCII
// letters without regard to case, then a zero byte) is the code section. A section table, or that
// section's raw data, reaching beyond what it must lie in fails the analysis: the file is cut short or
// lies about itself, and no span of it is trusted.
PEImageLayout AnalyzePEHeaders(const uint8_t* head, size_t count, uint64_t fileSize) noexcept;

// AnalyzePEHeaders of a whole file's size bytes at image.
PEImageLayout AnalyzePEImage(const uint8_t* image, size_t size) noexcept;

// How many leading bytes of a file AnalyzePEHeaders reads, as far as the count bytes at head tell: the
// DOS header while it is incomplete, then up to the end of the entry point field, then up to the end of
// the section table. Nothing beyond count once a signature is seen to be wrong. A caller that holds
// fewer bytes than this reads up to it (or the file's end) and asks again; the answer stops growing
// after three rounds at most, and the analysis of a head of that length equals that of the whole file.
uint64_t PEHeadLength(const uint8_t* head, size_t count) noexcept;

// The raw bytes of the code section within the whole image that AnalyzePEImage analysed into layout,
// with their count in length; null when the analysis failed or found no code section (length is then
// left as it was).
const uint8_t* FindCodeSpan(const uint8_t* image, const PEImageLayout& layout, int& length) noexcept;

} // namespace RevuvIrez
