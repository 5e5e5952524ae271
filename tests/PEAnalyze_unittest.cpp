// CPEAnalyze and ComputeMd5 on a real DLL that the test build compiles, on copies of it changed in one
// place, and on synthetic images for the malformed cases and for headers and code sections that take
// more than one read.
#include "manifest/Md5.h"
#include "manifest/PEAnalyze.h"
#include "manifest/PEImage.h"
#include "util/UniqueHandle.h"

#include "SyntheticImage.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

std::string Md5Of(const uint8_t* data, int length)
{
    uint8_t digest[16];
    ComputeMd5(digest, data, length);
    return Hex(digest, 16);
}

// The digest the trust check compares: MD5 of the code section read from the file, or of empty input
// when there is none; empty when the analyzer cannot give one.
std::string CodeDigest(CPEAnalyze& analyzer)
{
    uint8_t digest[16];
    return analyzer.DigestCodeSection(digest) ? Hex(digest, 16) : std::string();
}

// Every field of a layout, for comparing two.
std::vector<uint64_t> Fields(const PEImageLayout& layout)
{
    return {static_cast<uint64_t>(layout.Valid),
            layout.NtHeaders,
            layout.OptionalHeader,
            layout.SectionTable,
            static_cast<uint64_t>(layout.SectionCount),
            layout.EntryPoint,
            static_cast<uint64_t>(layout.HasCodeSection),
            layout.CodeOffset,
            layout.CodeLength};
}

// What AnalyzePEHeaders makes of the head of image that PEHeadLength asks for, grown from nothing as a
// reader of the file grows it.
PEImageLayout AnalyzeHead(const Bytes& image)
{
    size_t held = 0;
    for (int round = 0; round < 4; ++round)
    {
        const uint64_t wanted = std::min<uint64_t>(PEHeadLength(image.data(), held), image.size());
        if (wanted <= held)
            break;
        held = static_cast<size_t>(wanted);
    }
    return AnalyzePEHeaders(image.empty() ? nullptr : image.data(), held, image.size());
}

class PEAnalyzeTest : public ::testing::Test
{
protected:
    std::wstring Write(const Bytes& image, const std::wstring& name = L"image.dll")
    {
        const std::wstring path = Dir / name;
        WriteBytes(path, image);
        return path;
    }
    TempDir Dir;
};

TEST_F(PEAnalyzeTest, SyntheticImagesValidityEntryPointAndCodeSpan)
{
    constexpr uint32_t None = 0xFFFFFFFF;
    struct Case
    {
        const char* Name;
        Bytes Image;
        int Valid;
        uint32_t CodeOffset; // None: no span
        uint32_t CodeLength;
    };
    Bytes cutNt = BuildImage({});
    cutNt.resize(OptionalStart + 0x13); // one byte short of the whole entry-point field
    Bytes wrongNtOffset = BuildImage({{".text"}});
    Put32(wrongNtOffset, 0x3C, 0x40); // zeros there, not "PE\0\0"
    Bytes ntBeyondEnd = BuildImage({{".text"}});
    Put32(ntBeyondEnd, 0x3C, static_cast<uint32_t>(ntBeyondEnd.size()));
    Bytes ntNearTop = BuildImage({{".text"}});
    Put32(ntNearTop, 0x3C, 0xFFFFFFF8); // offset + field sizes would wrap 32 bits
    Bytes tableCut = BuildImage({{".text"}, {".data", 0xC0000040}});
    Put16(tableCut, NtOffset + 6,
          0xFFFF); // the first header (.text) is whole, the table runs far past the end
    const Bytes plain = BuildImage({});
    Bytes noTableNoSections = BuildImage({});
    noTableNoSections.resize(OptionalStart + 0x14); // ends right behind the entry point
    Bytes sizeOfOptionalIgnored = BuildImage({{".text"}});
    Put16(sizeOfOptionalIgnored, NtOffset + 20, 0);
    // Headers that the first read of the file does not bring in whole.
    const Bytes farNtHeaders = BuildImage({{".rdata", 0x40000040}, {".text"}}, 0x1234, 0x10B, 0x1F00);
    std::vector<SyntheticSection> manySections(119, {".data", 0xC0000040, 0x10});
    manySections.push_back({".text"});
    const Bytes longTable = BuildImage(manySections);
    Bytes farTableCut = BuildImage(manySections);
    farTableCut.resize(TableStart + 100 * 40); // the first read has its start, the file lacks its end
    // A code section of several reads, each part of it different, so that a piece read twice or left out
    // changes the digest.
    Bytes largeCode = BuildImage({{".text", 0x60000020, 0x96007}, {".rdata", 0x40000040}});
    for (size_t i = 0; i < 0x96007; ++i)
        largeCode[0x400 + i] = static_cast<uint8_t>((i * 2654435761u) >> 24);

    const Case cases[] = {
        {"empty file", Bytes(), 0, None, 0},
        {"text file",
         Bytes(std::begin("not a library, only text\r\n"), std::end("not a library, only text\r\n")), 0, None,
         0},
        {"MZ and nothing else", Bytes{'M', 'Z'}, 0, None, 0},
        {"too short for the NT offset", Bytes(plain.begin(), plain.begin() + 0x3F), 0, None, 0},
        {"NT offset at other bytes", wrongNtOffset, 0, None, 0},
        {"NT offset beyond the end", ntBeyondEnd, 0, None, 0},
        {"NT offset near 4 GiB", ntNearTop, 0, None, 0},
        {"NT headers cut inside the entry point", cutNt, 0, None, 0},
        {"no sections and no room for a table", noTableNoSections, 1, None, 0},
        {".text with the code bit", BuildImage({{".text"}}), 1, 0x400, 0x200},
        {".TEXT with the code bit", BuildImage({{".TEXT"}}), 1, 0x400, 0x200},
        {".TeXt, then zero bytes of junk", BuildImage({{std::string(".TeXt\0ab", 8)}}), 1, 0x400, 0x200},
        {".textbss only", BuildImage({{".textbss"}}), 1, None, 0},
        {".textab only", BuildImage({{".textab"}}), 1, None, 0},
        {".tex only", BuildImage({{".tex"}}), 1, None, 0},
        {"code bit under another name only", BuildImage({{"CODE"}, {".code"}}), 1, None, 0},
        {"first .text without the code bit",
         BuildImage({{".text", 0x40000040, 0x200, 0x11}, {".text", 0x60000020, 0x400, 0x22}}), 1, 0x600,
         0x400},
        {".rdata before .text",
         BuildImage({{".rdata", 0x40000040, 0x200, 0x11}, {".text", 0x60000020, 0x200, 0x22}}), 1, 0x600,
         0x200},
        {".text with no raw data", BuildImage({{".text", 0x60000020, 0, 0, 0}}), 1, 0, 0},
        {".text raw data ending at the end", BuildImage({{".text", 0x60000020, 0x10, 0xCC, 0x3F0}}), 1, 0x3F0,
         0x10},
        {".text raw data beyond the end", BuildImage({{".text", 0x60000020, 0x201, 0xCC, 0x400}}), 0, None,
         0},
        {".text raw pointer beyond the end", BuildImage({{".text", 0x60000020, 0, 0xCC, 0x5000}}), 0, None,
         0},
        {".text raw span wrapping 32 bits", BuildImage({{".text", 0x60000020, 0x200, 0xCC, 0xFFFFFF00}}), 0,
         None, 0},
        {"another section's raw data beyond the end",
         BuildImage({{".text"}, {".data", 0xC0000040, 0x10000, 0xCC, 0x7000}}), 1, 0x400, 0x200},
        {"section table beyond the end", tableCut, 0, None, 0},
        {"PE32+ optional header", BuildImage({{".text"}}, 0x1234, 0x20B), 1, 0x400, 0x200},
        {"SizeOfOptionalHeader 0", sizeOfOptionalIgnored, 1, 0x400, 0x200},
        {"NT headers beyond the first 4 KiB", farNtHeaders, 1, 0x2400, 0x200},
        {"section table running past the first 4 KiB", longTable, 1, 0x1D70, 0x200},
        {"section table past the first 4 KiB cut short", farTableCut, 0, None, 0},
        {".text taken in several reads", largeCode, 1, 0x400, 0x96007},
        {".text over the headers themselves", BuildImage({{".text", 0x60000020, 0x400, 0, 0}}), 1, 0, 0x400},
    };
    // One row: its ASSERTs end only this row.
    const auto check = [this](const Case& c) {
        const PEImageLayout layout =
            AnalyzePEImage(c.Image.empty() ? nullptr : c.Image.data(), c.Image.size());
        EXPECT_EQ(c.Valid, layout.Valid);
        EXPECT_EQ(c.CodeOffset != None && c.Valid, layout.HasCodeSection != 0);
        if (c.CodeOffset != None && layout.HasCodeSection)
        {
            EXPECT_EQ(c.CodeOffset, layout.CodeOffset);
            EXPECT_EQ(c.CodeLength, layout.CodeLength);
        }
        EXPECT_EQ(Fields(layout), Fields(AnalyzeHead(c.Image))) << "the head alone gives the same layout";

        CPEAnalyze analyzer(Write(c.Image));
        EXPECT_EQ(c.Valid, analyzer.IsValid());
        EXPECT_EQ(c.Valid ? 0x1234 : 0, analyzer.GetEntryPoint());
        uint32_t offset = 54321;
        int length = 12345;
        const int found = analyzer.FindCodeSection(offset, length);
        uint8_t digest[16];
        const bool digested = analyzer.DigestCodeSection(digest);
        if (!c.Valid)
        {
            EXPECT_FALSE(digested);
            EXPECT_EQ(std::string(32, '0'), Hex(digest, 16));
        }
        if (c.CodeOffset == None || !c.Valid)
        {
            EXPECT_EQ(0, found);
            EXPECT_EQ(54321u, offset) << "no span leaves the offset untouched";
            EXPECT_EQ(12345, length) << "no span leaves the length untouched";
            if (c.Valid)
            {
                EXPECT_EQ(Md5Of(nullptr, 0), CodeDigest(analyzer))
                    << "no code section digests as empty input";
            }
        }
        else
        {
            EXPECT_EQ(1, found);
            EXPECT_EQ(c.CodeOffset, offset);
            EXPECT_EQ(static_cast<int>(c.CodeLength), length);
            EXPECT_TRUE(digested);
            EXPECT_EQ(Md5Of(c.Image.data() + c.CodeOffset, static_cast<int>(c.CodeLength)), Hex(digest, 16));
            EXPECT_EQ(Hex(digest, 16), CodeDigest(analyzer)) << "a second digest reads the section again";
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        check(c);
    }
}

TEST_F(PEAnalyzeTest, ChangingOnlyTheEntryPointLeavesTheDigest)
{
    const Bytes image = BuildImage({{".text"}, {".rdata", 0x40000040}});
    const Bytes moved = BuildImage({{".text"}, {".rdata", 0x40000040}}, 0x5678);
    CPEAnalyze a(Write(image, L"a.dll"));
    CPEAnalyze b(Write(moved, L"b.dll"));
    EXPECT_EQ(0x1234, a.GetEntryPoint());
    EXPECT_EQ(0x5678, b.GetEntryPoint());
    EXPECT_EQ(CodeDigest(a), CodeDigest(b));
}

TEST_F(PEAnalyzeTest, FilesThatCannotBeReadFailTheAnalysis)
{
    EXPECT_EQ(0, CPEAnalyze(Dir / L"missing.dll").IsValid());
    EXPECT_EQ(0, CPEAnalyze(Dir.Path()).IsValid()) << "a folder";

    const std::wstring path = Write(BuildImage({{".text"}}));
    EXPECT_EQ(1, CPEAnalyze(path).IsValid());
    // Held by a writer: the analyzer shares the file with readers only.
    UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(0, CPEAnalyze(path).IsValid());
    writer.reset();
    // Held by a reader that shares with readers: readable.
    const UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    EXPECT_EQ(1, CPEAnalyze(path).IsValid());
}

TEST_F(PEAnalyzeTest, TheFileStaysClosedToWritersFromTheHeadersToTheDigest)
{
    const Bytes image = BuildImage({{".text", 0x60000020, 0x200, 0x11}});
    const std::wstring path = Write(image);
    CPEAnalyze analyzer(path);
    ASSERT_EQ(1, analyzer.IsValid());
    // Between the analysis and the digest nobody may change the code section the headers pointed at.
    const UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_EQ(Md5Of(image.data() + 0x400, 0x200), CodeDigest(analyzer));
    // A reader that shares with readers gets in meanwhile.
    const UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(reader);
}

// The sample DLL's sections, read with the platform's own header structures.
struct SampleSections
{
    DWORD EntryPointField = 0; // file offset of AddressOfEntryPoint
    DWORD EntryPoint = 0;
    IMAGE_SECTION_HEADER Text = {};
    IMAGE_SECTION_HEADER RData = {};
};

SampleSections ReadSections(const Bytes& file)
{
    SampleSections result;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    result.EntryPointField = static_cast<DWORD>(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                                offsetof(IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint));
    result.EntryPoint = nt->OptionalHeader.AddressOfEntryPoint;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    {
        const std::string name(reinterpret_cast<const char*>(section->Name),
                               strnlen(reinterpret_cast<const char*>(section->Name), 8));
        if (name == ".text")
            result.Text = *section;
        else if (name == ".rdata")
            result.RData = *section;
    }
    return result;
}

TEST_F(PEAnalyzeTest, ARealDllAndCopiesChangedInOnePlace)
{
    const std::wstring samplePath = ExeDir() + L"\\PESample.dll";
    const Bytes sample = ReadBytes(samplePath);
    ASSERT_GT(sample.size(), 1024u);
    const SampleSections sections = ReadSections(sample);
    ASSERT_GT(sections.Text.SizeOfRawData, 0u);
    ASSERT_GT(sections.RData.SizeOfRawData, 0u);
    ASSERT_EQ(224u, sizeof(IMAGE_OPTIONAL_HEADER32))
        << "the section table follows 224 bytes of optional header";

    CPEAnalyze analyzer(samplePath);
    ASSERT_EQ(1, analyzer.IsValid());
    // The loader of the platform agrees on the entry point.
    {
        const UniqueModule module(LoadLibraryW(samplePath.c_str()));
        ASSERT_TRUE(module);
        const auto* loadedDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module.get());
        const auto* loadedNt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
            reinterpret_cast<const uint8_t*>(module.get()) + loadedDos->e_lfanew);
        EXPECT_EQ(static_cast<int>(loadedNt->OptionalHeader.AddressOfEntryPoint), analyzer.GetEntryPoint());
    }

    uint32_t offset = 0;
    int length = 0;
    ASSERT_EQ(1, analyzer.FindCodeSection(offset, length));
    EXPECT_EQ(sections.Text.PointerToRawData, offset);
    ASSERT_EQ(static_cast<int>(sections.Text.SizeOfRawData), length);
    const std::string digest = CodeDigest(analyzer);
    EXPECT_EQ(Md5Of(sample.data() + sections.Text.PointerToRawData, length), digest);

    struct Change
    {
        const char* Name;
        size_t Offset;
        bool DigestChanges;
        bool EntryPointChanges;
    } changes[] = {
        {"a byte in .rdata", sections.RData.PointerToRawData + sections.RData.SizeOfRawData / 2, false,
         false},
        {"a byte in .text", sections.Text.PointerToRawData + sections.Text.SizeOfRawData / 3, true, false},
        {"the last byte of .text in the file (alignment padding)",
         sections.Text.PointerToRawData + sections.Text.SizeOfRawData - 1, true, false},
        {"the entry point field", sections.EntryPointField, false, true},
    };
    ASSERT_LT(sections.Text.Misc.VirtualSize, sections.Text.SizeOfRawData)
        << "the sample's .text has padding";
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.Name);
        Bytes copy = sample;
        copy[change.Offset] ^= 0x5A;
        CPEAnalyze changed(Write(copy, L"changed.dll"));
        EXPECT_EQ(1, changed.IsValid());
        if (changed.IsValid() != 1)
            continue;
        EXPECT_EQ(change.DigestChanges, CodeDigest(changed) != digest);
        EXPECT_EQ(change.EntryPointChanges, changed.GetEntryPoint() != analyzer.GetEntryPoint());
    }
}

// The signature checks a file scan makes from a file's first bytes, before any analysis.
TEST(PEImage, TheSignaturesAreReadFromTheFirstBytesOnlyWhenTheyAreAllThere)
{
    std::vector<uint8_t> head(DosHeaderLength, 0);
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x80;
    head[0x3F] = 0x01; // e_lfanew 0x01000080: far behind the head, which only the caller can read
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Head;
        bool Found;
        uint32_t NtOffset;
    } heads[] = {
        {"a whole DOS header", head, true, 0x01000080},
        {"one byte short of e_lfanew's end", std::vector<uint8_t>(head.begin(), head.end() - 1), false, 0},
        {"\"ZM\"",
         [&] {
             auto h = head;
             std::swap(h[0], h[1]);
             return h;
         }(),
         false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : heads)
    {
        SCOPED_TRACE(c.Name);
        uint32_t ntOffset = 7;
        EXPECT_EQ(c.Found,
                  ReadNtHeadersOffset(c.Head.empty() ? nullptr : c.Head.data(), c.Head.size(), ntOffset));
        EXPECT_EQ(c.Found ? c.NtOffset : 7u, ntOffset);
    }

    const uint8_t signature[] = {'P', 'E', 0, 0, 0xFF};
    const uint8_t other[] = {'P', 'E', 0, 1};
    EXPECT_TRUE(HasNtSignature(signature, 4));
    EXPECT_TRUE(HasNtSignature(signature, 5)) << "bytes behind the signature do not matter";
    EXPECT_FALSE(HasNtSignature(signature, 3)) << "a file that ends inside the signature";
    EXPECT_FALSE(HasNtSignature(other, 4));
    EXPECT_FALSE(HasNtSignature(nullptr, 4));
}

TEST(ComputeMd5, MatchesTheReferenceDigests)
{
    const struct
    {
        std::string Input;
        const char* Digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"scribo", "e58e208bd90a29985b5708aca348da95"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(v.Digest,
                  Md5Of(reinterpret_cast<const uint8_t*>(v.Input.data()), static_cast<int>(v.Input.size())))
            << v.Input;
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Md5Of(nullptr, 0)) << "empty input needs no data";
    EXPECT_EQ("00000000000000000000000000000000", Md5Of(reinterpret_cast<const uint8_t*>("abc"), -1));
}

// Hands out text in pieces of the given lengths (an empty one among them), then fails or ends.
class TextPieces final : public IMd5Source
{
public:
    TextPieces(const std::string& text, std::vector<uint32_t> lengths, bool failAtEnd)
        : Text(text), Lengths(std::move(lengths)), FailAtEnd(failAtEnd)
    {
    }
    Md5Piece NextPiece(const uint8_t*& data, uint32_t& length) noexcept override
    {
        if (Next == Lengths.size())
            return FailAtEnd ? Md5Piece::Failed : Md5Piece::End;
        data = reinterpret_cast<const uint8_t*>(Text.data()) + Offset;
        length = Lengths[Next++];
        Offset += length;
        return Md5Piece::Piece;
    }

private:
    const std::string& Text;
    std::vector<uint32_t> Lengths;
    bool FailAtEnd;
    size_t Next = 0;
    size_t Offset = 0;
};

TEST(ComputeMd5, PiecesDigestAsTheirWhole)
{
    const std::string text =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const struct
    {
        const char* Name;
        std::vector<uint32_t> Lengths;
    } splits[] = {
        {"one piece", {80}},
        {"no piece at all for empty input", {}},
        {"a byte, then the rest", {1, 79}},
        {"an empty piece between", {63, 0, 17}},
        {"across the 64-byte blocks", {3, 61, 1, 15}},
    };
    for (const auto& split : splits)
    {
        SCOPED_TRACE(split.Name);
        TextPieces pieces(text, split.Lengths, /* failAtEnd */ false);
        uint8_t digest[16];
        EXPECT_EQ(Md5Result::Computed, ComputeMd5(digest, pieces));
        const uint32_t total = split.Lengths.empty() ? 0 : 80;
        EXPECT_EQ(Md5Of(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(total)),
                  Hex(digest, 16));
    }
    TextPieces failing(text, {40}, /* failAtEnd */ true);
    uint8_t digest[16];
    EXPECT_EQ(Md5Result::SourceFailed, ComputeMd5(digest, failing))
        << "a source that fails spoils the digest";
    EXPECT_EQ(std::string(32, '0'), Hex(digest, 16));
}

} // namespace
