// AnalyzePEImage over a file's bytes and FindCodeSpan, the span of the layout whose bytes the trust check
// reads and digests:
// every field the layout reports is where it says in the bytes, the code section is the first header
// that qualifies, and the span lies inside the input. The head that PEHeadLength asks for, analysed
// alone as CPEAnalyze does, gives the very same layout.
#include "FuzzSupport.h"

#include "manifest/PEImage.h"

#include <cstring>

using namespace RevuvIrez;

namespace
{
uint64_t Load(const uint8_t* data, uint64_t offset, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | data[offset + i];
    return value;
}

// The first section header with the code bit whose Name is ".text" and a zero byte, ASCII case aside;
// -1 when there is none. The table lies within the bytes.
int64_t FirstCodeSection(const uint8_t* data, uint64_t table, uint64_t count)
{
    for (uint64_t index = 0; index < count; ++index)
    {
        const uint64_t header = table + index * 40;
        if ((Load(data, header + 0x24, 4) & 0x20) == 0)
            continue;
        char name[6];
        for (int i = 0; i < 6; ++i)
            name[i] = static_cast<char>(FuzzSupport::LowerAscii(static_cast<wchar_t>(data[header + i])));
        if (std::memcmp(name, ".text", 6) == 0)
            return static_cast<int64_t>(index);
    }
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PEImageLayout layout = AnalyzePEImage(data, size);
    FUZZ_CHECK(layout.Valid == 0 || layout.Valid == 1);
    FUZZ_CHECK(AnalyzePEImage(nullptr, size).Valid == 0);

    // What the layout should be, from the bytes.
    bool valid = size >= 0x40 && Load(data, 0, 2) == 0x5A4D;
    const uint64_t nt = valid ? Load(data, 0x3C, 4) : 0;
    valid = valid && nt + 0x2C <= size && Load(data, nt, 4) == 0x00004550;
    const uint64_t count = valid ? Load(data, nt + 6, 2) : 0;
    const uint64_t table = nt + 0x18 + 0xE0;
    valid = valid && (count == 0 || table + count * 40 <= size);
    const int64_t code = valid ? FirstCodeSection(data, table, count) : -1;
    uint64_t codeOffset = 0;
    uint64_t codeLength = 0;
    if (code >= 0)
    {
        codeLength = Load(data, table + static_cast<uint64_t>(code) * 40 + 0x10, 4);
        codeOffset = Load(data, table + static_cast<uint64_t>(code) * 40 + 0x14, 4);
        // A code section that reaches beyond the bytes makes the whole file untrusted.
        valid = codeOffset + codeLength <= size;
    }
    FUZZ_CHECK(layout.Valid == (valid ? 1 : 0));

    // The head grown as CPEAnalyze grows it, from a first read of up to 4 KiB.
    size_t held = size < 4096 ? size : 4096;
    for (int round = 0;; ++round)
    {
        const uint64_t wanted = PEHeadLength(data, held);
        FUZZ_CHECK(round < 4);
        if (wanted <= held || held == size)
            break;
        held = static_cast<size_t>(wanted < size ? wanted : size);
    }
    const PEImageLayout head = AnalyzePEHeaders(data, held, size);
    FUZZ_CHECK(head.Valid == layout.Valid && head.NtHeaders == layout.NtHeaders &&
               head.OptionalHeader == layout.OptionalHeader && head.SectionTable == layout.SectionTable &&
               head.SectionCount == layout.SectionCount && head.EntryPoint == layout.EntryPoint &&
               head.HasCodeSection == layout.HasCodeSection && head.CodeOffset == layout.CodeOffset &&
               head.CodeLength == layout.CodeLength);

    int length = -7;
    const uint8_t* span = FindCodeSpan(data, layout, length);
    if (!layout.Valid)
    {
        FUZZ_CHECK(layout.HasCodeSection == 0 && layout.EntryPoint == 0 && layout.SectionCount == 0);
        FUZZ_CHECK(span == nullptr && length == -7);
        return 0;
    }
    FUZZ_CHECK(layout.NtHeaders == nt);
    FUZZ_CHECK(layout.OptionalHeader == nt + 0x18);
    FUZZ_CHECK(layout.SectionTable == table);
    FUZZ_CHECK(static_cast<uint64_t>(layout.SectionCount) == count);
    FUZZ_CHECK(layout.EntryPoint == Load(data, nt + 0x28, 4));
    FUZZ_CHECK(layout.HasCodeSection == (code >= 0 ? 1 : 0));
    if (!layout.HasCodeSection)
    {
        FUZZ_CHECK(span == nullptr && length == -7);
        return 0;
    }
    FUZZ_CHECK(layout.CodeOffset == codeOffset && layout.CodeLength == codeLength);
    FUZZ_CHECK(span == data + codeOffset && length >= 0 && static_cast<uint64_t>(length) == codeLength);
    FUZZ_CHECK(span >= data && span + length <= data + size);
    // Touch the whole span as the digest does; a span outside the input would be caught here.
    volatile uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + span[i]);
    (void)sum;
    return 0;
}
