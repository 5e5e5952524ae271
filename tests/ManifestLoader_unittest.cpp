// LoadManifest on real files in temporary folders: result codes and what the trust table holds after
// each, against the independent whole-file vector and against bodies sealed under the build's key.
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestReader.h"
#include "util/TextPass.h"
#include "util/UniqueHandle.h"

#include "AllocationFailure.h"
#include "TestHarness.h"

#include "ManifestVectors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

using namespace ManifestVectors;
const Bytes ScriboDigest = FromHex("e58e208bd90a29985b5708aca348da95"); // MD5("scribo")
const Bytes RenderDigest = FromHex("9e5f0bb330344d580b9e30d338d6ab6d"); // MD5("render")

// A manifest body written field by field, malformed where a case needs it.
class Body
{
public:
    Body& Text(const std::wstring& text)
    {
        Count16(static_cast<uint16_t>(text.size() * 2));
        for (wchar_t unit : text)
            Raw({static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
        return *this;
    }
    Body& Count16(uint16_t value)
    {
        return Raw({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    }
    Body& Int(int32_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        return Raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)});
    }
    Body& Digest(uint8_t fill) { return Raw(Bytes(16, fill)); }
    Body& Record(const std::wstring& path, uint32_t entryPoint, uint8_t digestFill)
    {
        return Text(path).Int(static_cast<int32_t>(entryPoint)).Digest(digestFill);
    }
    Body& Raw(const Bytes& bytes)
    {
        Content.insert(Content.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& Get() const { return Content; }

private:
    Bytes Content;
};

Bytes Seal(const Bytes& body, const uint8_t* key = ManifestKey)
{
    SealNoise noise;
    noise.HeaderBits = 0x58;
    noise.Salt[0] = 0x11;
    Bytes stream;
    EXPECT_TRUE(EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), key, noise, stream));
    return stream;
}

class ManifestLoader : public ::testing::Test
{
protected:
    // Writes the stream as Dir\name and loads it into Table.
    [[nodiscard]] int Load(const Bytes& stream, const wchar_t* tag = L"RevuvIrez",
                           const wchar_t* name = L"\\RevuvIrezSeal.dat")
    {
        WriteBytes(Dir.Path() + name, stream);
        return LoadManifest(Dir.Path().c_str(), name, tag, Table);
    }
    // The table key of a path below the folder.
    std::wstring Key(const std::wstring& relative) const
    {
        return LowerAsciiLetters(Dir.Path()) + L"\\" + relative;
    }
    std::vector<std::wstring> Keys() const
    {
        std::vector<std::wstring> keys;
        for (const FileTrustEntry& entry : Table)
            keys.push_back(entry.Key());
        return keys;
    }
    // The record of key; when the table lacks it, a failure and a record of zeros.
    FileTrustRecord& Found(const std::wstring& key)
    {
        if (FileTrustRecord* record = Table.Find(key))
            return *record;
        ADD_FAILURE() << "no record for " << Narrow(key);
        Missing = FileTrustRecord();
        return Missing;
    }

    TempDir Dir;
    FileTrustTable Table;
    FileTrustRecord Missing;
};

TEST_F(ManifestLoader, TheIndependentVectorLoadsWithItsKeysAndRecords)
{
    WriteBytes(Dir / L"RevuvIrezSeal.dat", FromHex(VectorFileHex));
    ASSERT_EQ(ManifestLoad::Loaded, LoadManifestWithKey(Dir.Path().c_str(), L"\\RevuvIrezSeal.dat",
                                                        L"RevuvIrez", VectorKey.data(), Table));
    ASSERT_EQ(2u, Table.Size());
    const FileTrustRecord& scribo = Found(Key(L"common\\scribo.dll"));
    EXPECT_EQ(0x00001234u, scribo.ExpectedEntryPoint);
    EXPECT_EQ(ScriboDigest, Bytes(scribo.ExpectedDigest, scribo.ExpectedDigest + 16));
    EXPECT_EQ(0, scribo.Visited);
    const FileTrustRecord& render = Found(Key(L"bin\\render3d.dll"));
    EXPECT_EQ(0x00405060u, render.ExpectedEntryPoint);
    EXPECT_EQ(RenderDigest, Bytes(render.ExpectedDigest, render.ExpectedDigest + 16));

    // The build's own key is another deployment's: the vector is unreadable under it.
    FileTrustTable other;
    EXPECT_EQ(-1, LoadManifest(Dir.Path().c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", other));
    EXPECT_EQ(0u, other.Size());
}

TEST_F(ManifestLoader, TheVectorBodyFromDGamesHallGivesTheKnownKeys)
{
    // The directory is only text to the reader, so the vector's own folder needs no drive D:.
    const Bytes body = FromHex(VectorBodyHex);
    ASSERT_EQ(ManifestLoad::Loaded, ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()),
                                                              L"D:\\Games\\Hall", L"RevuvIrez", Table));
    const std::vector<std::wstring> expected = {L"d:\\games\\hall\\common\\scribo.dll",
                                                L"d:\\games\\hall\\bin\\render3d.dll"};
    EXPECT_EQ(expected, Keys());
    EXPECT_EQ(0x00001234u, Found(expected[0]).ExpectedEntryPoint);
    EXPECT_EQ(0x00405060u, Found(expected[1]).ExpectedEntryPoint);
}

TEST_F(ManifestLoader, ResultCodesAndWhatTheTableHoldsAfterEach)
{
    const std::wstring aRing = L"\u00C5"; // a non-ASCII capital: keeps its case in keys and tags
    const struct Case
    {
        const char* Name;
        Bytes Body;
        const wchar_t* Tag;
        int Result;
        std::vector<std::wstring> Keys; // relative to the folder, in the order of their records
    } cases[] = {
        {"two records",
         Body()
             .Text(L"RevuvIrez")
             .Int(1)
             .Int(2)
             .Record(L"Bin\\Render.DLL", 1, 1)
             .Record(L"a.dll", 2, 2)
             .Get(),
         L"RevuvIrez",
         0,
         {L"bin\\render.dll", L"a.dll"}},
        {"tag stored in capitals",
         Body().Text(L"REVUVIREZ").Int(1).Int(1).Record(L"x.dll", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {L"x.dll"}},
        {"wrong tag", Body().Text(L"Chess").Int(1).Int(1).Record(L"x.dll", 1, 1).Get(), L"RevuvIrez", -1, {}},
        {"non-ASCII letters compared as they are",
         Body().Text(L"Game" + aRing).Int(1).Int(1).Record(L"x.dll", 1, 1).Get(),
         L"game\u00E5",
         -1,
         {}},
        {"tag compared up to its first zero unit",
         Body().Text(std::wstring(L"RevuvIrez\0junk", 14)).Int(1).Int(1).Record(L"x.dll", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {L"x.dll"}},
        {"body too short for its tag", Body().Count16(40).Raw({'R', 0}).Get(), L"RevuvIrez", -1, {}},
        {"empty body and empty expected tag", Bytes(), L"", -2, {}},
        {"version 2 with records behind it",
         Body().Text(L"RevuvIrez").Int(2).Int(1).Record(L"x.dll", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {}},
        {"count 0",
         Body().Text(L"RevuvIrez").Int(1).Int(0).Record(L"x.dll", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {}},
        {"count -1",
         Body().Text(L"RevuvIrez").Int(1).Int(-1).Record(L"x.dll", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {}},
        {"ends before the version", Body().Text(L"RevuvIrez").Raw({1, 0}).Get(), L"RevuvIrez", -2, {}},
        {"ends before the count", Body().Text(L"RevuvIrez").Int(1).Raw({1}).Get(), L"RevuvIrez", -2, {}},
        {"count 3 with two whole records",
         Body().Text(L"RevuvIrez").Int(1).Int(3).Record(L"a.dll", 1, 1).Record(L"b.dll", 2, 2).Get(),
         L"RevuvIrez",
         -2,
         {L"a.dll", L"b.dll"}},
        {"record cut inside its digest",
         Body()
             .Text(L"RevuvIrez")
             .Int(1)
             .Int(2)
             .Record(L"a.dll", 1, 1)
             .Text(L"b.dll")
             .Int(2)
             .Raw(Bytes(15, 2))
             .Get(),
         L"RevuvIrez",
         -2,
         {L"a.dll"}},
        {"record cut inside its path",
         Body().Text(L"RevuvIrez").Int(1).Int(2).Record(L"a.dll", 1, 1).Count16(10).Raw({'b', 0}).Get(),
         L"RevuvIrez",
         -2,
         {L"a.dll"}},
        {"bytes after the last record",
         Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"a.dll", 1, 1).Raw(Bytes(9, 0x7F)).Get(),
         L"RevuvIrez",
         0,
         {L"a.dll"}},
        {"non-ASCII letters keep their case in keys",
         Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"Games\\" + aRing + L"X.DLL", 1, 1).Get(),
         L"RevuvIrez",
         0,
         {L"games\\" + aRing + L"x.dll"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Table.Clear();
        ASSERT_TRUE(Table.Insert(L"present", FileTrustRecord()));
        EXPECT_EQ(c.Result, Load(Seal(c.Body), c.Tag));
        std::vector<std::wstring> expected = {L"present"};
        for (const std::wstring& key : c.Keys)
            expected.push_back(Key(key));
        EXPECT_EQ(expected, Keys());
    }
}

TEST_F(ManifestLoader, FilesThatDoNotDecryptLeaveTheTableUnchanged)
{
    const Bytes good = Seal(Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"a.dll", 1, 1).Get());
    // A plain stream whose fourth trailing byte is not zero.
    Bytes trailing;
    {
        const Bytes body = Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"a.dll", 1, 1).Get();
        const int padding = SealPaddingLength(static_cast<int32_t>(body.size()));
        trailing.assign(1 + padding + 2, 0);
        trailing[0] = static_cast<uint8_t>(padding);
        trailing.insert(trailing.end(), body.begin(), body.end());
        trailing.insert(trailing.end(), {0, 0, 0, 9, 0, 0, 0});
        EncryptManifestStream(trailing.data(), trailing.size(), ManifestKey);
    }
    const struct
    {
        const char* Name;
        Bytes Stream;
    } cases[] = {
        {"empty file", Bytes()},
        {"one block", Bytes(good.begin(), good.begin() + 8)},
        {"not whole blocks", Bytes(good.begin(), good.end() - 1)},
        {"sealed under another key",
         Seal(Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"a.dll", 1, 1).Get(), VectorKey.data())},
        {"a trailing byte not zero", trailing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Table.Clear();
        EXPECT_EQ(-1, Load(c.Stream));
        EXPECT_EQ(0u, Table.Size());
    }
    EXPECT_EQ(-1, LoadManifest(Dir.Path().c_str(), L"\\Missing.dat", L"RevuvIrez", Table));
    EXPECT_EQ(-1, LoadManifest(Dir.Path().c_str(), L"", L"RevuvIrez", Table)) << "a folder is no manifest";
    EXPECT_EQ(-1, LoadManifest(nullptr, L"\\RevuvIrezSeal.dat", L"RevuvIrez", Table));
    EXPECT_EQ(0, Load(good)) << "the good stream itself loads";
}

TEST_F(ManifestLoader, TheFirstInsertionOfAKeyWinsWithinAndAcrossManifests)
{
    EXPECT_EQ(0, Load(Seal(Body()
                               .Text(L"RevuvIrez")
                               .Int(1)
                               .Int(2)
                               .Record(L"Bin\\A.dll", 0x10, 1)
                               .Record(L"bin\\a.DLL", 0x20, 2)
                               .Get())));
    ASSERT_EQ(1u, Table.Size());
    EXPECT_EQ(0x10u, Found(Key(L"bin\\a.dll")).ExpectedEntryPoint);

    Found(Key(L"bin\\a.dll")).Visited = 1;
    EXPECT_EQ(0, Load(Seal(Body()
                               .Text(L"Chess")
                               .Int(1)
                               .Int(2)
                               .Record(L"BIN\\A.DLL", 0x30, 3)
                               .Record(L"b.dll", 0x40, 4)
                               .Get()),
                      L"Chess", L"\\GameSeal.dat"));
    ASSERT_EQ(2u, Table.Size());
    const FileTrustRecord& kept = Found(Key(L"bin\\a.dll"));
    EXPECT_EQ(0x10u, kept.ExpectedEntryPoint);
    EXPECT_EQ(1, kept.ExpectedDigest[0]);
    EXPECT_EQ(1, kept.Visited) << "a later manifest leaves the present record as it is";
    EXPECT_EQ(0x40u, Found(Key(L"b.dll")).ExpectedEntryPoint);
}

TEST_F(ManifestLoader, ALoadThatRunsOutOfMemoryLeavesTheTableAsItWasOrAddsWholeRecords)
{
    // A table with keys of its own, one of them visited, and a body that repeats one of them: each
    // allocation of the read fails in turn. NotLoaded leaves the table as it was; EndedEarly adds the
    // first records of the body; Loaded adds them all. The present record always stays.
    const Bytes body = Body()
                           .Text(L"RevuvIrez")
                           .Int(1)
                           .Int(4)
                           .Record(L"A.dll", 1, 1)
                           .Record(L"Present.dll", 2, 2)
                           .Record(L"b.dll", 3, 3)
                           .Record(L"c.dll", 4, 4)
                           .Get();
    const std::vector<std::wstring> bodyKeys = {Key(L"a.dll"), Key(L"b.dll"), Key(L"c.dll")};
    const auto contentOf = [this] {
        std::vector<std::pair<std::wstring, uint32_t>> content;
        for (const FileTrustEntry& entry : Table)
            content.emplace_back(entry.Key(), entry.Record.ExpectedEntryPoint * 2 + entry.Record.Visited);
        return content;
    };
    bool loaded = false;
    for (int allowed = 0; allowed < 60 && !loaded; ++allowed)
    {
        SCOPED_TRACE(allowed);
        Table.Clear();
        // Sixteen keys in all: the table's arrays are full, so that the next key needs room.
        for (uint32_t i = 0; i < 15; ++i)
            ASSERT_TRUE(Table.Insert(Key(L"other" + std::to_wstring(i) + L".dll"), FileTrustRecord()));
        FileTrustRecord present;
        present.ExpectedEntryPoint = 99;
        present.Visited = 1;
        ASSERT_TRUE(Table.Insert(Key(L"present.dll"), present));
        const auto before = contentOf();
        ManifestLoad result = ManifestLoad::NotLoaded;
        {
            const AllocationFailure failure(allowed);
            result = ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()),
                                               Dir.Path().c_str(), L"RevuvIrez", Table);
        }
        const auto after = contentOf();
        ASSERT_LE(before.size(), after.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the present keys stay";
        EXPECT_EQ(99u, Found(Key(L"present.dll")).ExpectedEntryPoint);
        EXPECT_EQ(1, Found(Key(L"present.dll")).Visited);
        const size_t added = after.size() - before.size();
        EXPECT_TRUE(result != ManifestLoad::NotLoaded || added == 0) << added;
        ASSERT_LE(added, bodyKeys.size());
        for (size_t i = 0; i < added; ++i)
            EXPECT_EQ(bodyKeys[i], after[before.size() + i].first) << "the body's first records, in order";
        for (size_t i = 0; i < bodyKeys.size(); ++i)
            EXPECT_EQ(i < added, Table.Find(bodyKeys[i]) != nullptr) << "the lookups agree with the entries";
        loaded = result == ManifestLoad::Loaded;
        EXPECT_TRUE(!loaded || added == bodyKeys.size()) << added;

        // The table takes the same body again, whole, after the failure.
        EXPECT_EQ(ManifestLoad::Loaded,
                  ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()),
                                            Dir.Path().c_str(), L"RevuvIrez", Table));
        EXPECT_EQ(before.size() + bodyKeys.size(), Table.Size());
        for (size_t i = 0; i < bodyKeys.size(); ++i)
            EXPECT_EQ(i == 0 ? 1u : i + 2, Found(bodyKeys[i]).ExpectedEntryPoint) << Narrow(bodyKeys[i]);
    }
    EXPECT_TRUE(loaded);
}

TEST_F(ManifestLoader, AnOddTextByteCountDropsItsLastByteAndTheNextFieldFollowsDirectly)
{
    // Path of 5 bytes: "ab" and one stray byte; the entry point follows right behind it.
    const Bytes body = Body()
                           .Text(L"RevuvIrez")
                           .Int(1)
                           .Int(1)
                           .Count16(5)
                           .Raw({'a', 0, 'b', 0, 'Z'})
                           .Int(0x01020304)
                           .Digest(7)
                           .Get();
    EXPECT_EQ(0, Load(Seal(body)));
    ASSERT_NE(nullptr, Table.Find(Key(L"ab")));
    EXPECT_EQ(0x01020304u, Found(Key(L"ab")).ExpectedEntryPoint);
    EXPECT_EQ(Bytes(16, 7), Bytes(Found(Key(L"ab")).ExpectedDigest, Found(Key(L"ab")).ExpectedDigest + 16));
}

TEST_F(ManifestLoader, LoadsAManifestThatAnotherProcessHoldsOpenForWriting)
{
    const Bytes stream = Seal(Body().Text(L"RevuvIrez").Int(1).Int(1).Record(L"a.dll", 1, 1).Get());
    WriteBytes(Dir / L"RevuvIrezSeal.dat", stream);
    RevuvIrez::UniqueHandle writer(CreateFileW(
        (Dir / L"RevuvIrezSeal.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(0, LoadManifest(Dir.Path().c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", Table));
    writer.reset();
    EXPECT_EQ(1u, Table.Size());
}

TEST(ManifestReaderTest, FailedReadsCopyNothingAndKeepTheirPlace)
{
    const uint8_t bytes[] = {4, 0, 'h', 0, 'i', 0, 9};
    ManifestReader reader(bytes, sizeof(bytes));
    uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, reader.ReadBytes(nullptr, 1));
    EXPECT_EQ(0, reader.ReadBytes(out, 8));
    EXPECT_EQ(0, reader.ReadBytes(out, -1));
    EXPECT_EQ(0, reader.Position());
    EXPECT_EQ(0xEE, out[0]);

    std::wstring text = L"before";
    EXPECT_EQ(1, reader.ReadText(text));
    EXPECT_EQ(L"hi", text);
    EXPECT_EQ(6, reader.Position());
    text = L"kept";
    EXPECT_EQ(0, reader.ReadText(text)) << "one byte left: no byte count";
    EXPECT_EQ(L"kept", text);
    EXPECT_EQ(1, reader.ReadBytes(out, 1));
    EXPECT_EQ(9, out[0]);
    EXPECT_EQ(1, reader.ReadBytes(out, 0));
    EXPECT_EQ(7, reader.Position());
}

} // namespace
