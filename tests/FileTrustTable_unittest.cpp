// FileTrustTable: the order of its keys, the first insertion winning within a batch and across batches,
// and exact lookups, with keys whose prefix and suffix are split in different places.
#include "manifest/FileTrustTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace RevuvIrez;

namespace
{

FileTrustRecord RecordWith(uint32_t entryPoint)
{
    FileTrustRecord record;
    record.ExpectedEntryPoint = entryPoint;
    record.ExpectedDigest[0] = static_cast<uint8_t>(entryPoint);
    return record;
}

std::vector<std::wstring> KeysOf(const FileTrustTable& table)
{
    std::vector<std::wstring> keys;
    for (const FileTrustEntry& entry : table)
        keys.push_back(entry.Key());
    return keys;
}

TEST(FileTrustTable, KeysAreInCodeUnitOrderWithAProperPrefixFirst)
{
    // Inserted out of order, across three batches with prefixes of their own and single keys.
    FileTrustTable table;
    FileTrustBatch games(L"c:\\hall\\games\\");
    games.Add(L"chess\\b.dll", RecordWith(1));
    games.Add(L"chess\\a.dll", RecordWith(2));
    games.Add(L"chess\\a.dll.old", RecordWith(3));
    games.Add(L"\u00E5.dll", RecordWith(4)); // U+00E5 orders after every ASCII unit
    games.Add(L"\uE000.dll", RecordWith(5));
    games.Add(L"\U00010000.dll", RecordWith(6)); // D800 DC00: a surrogate orders before U+E000
    EXPECT_EQ(6u, table.Insert(std::move(games)));
    EXPECT_EQ(0u, games.Size()) << "the batch is left empty";
    FileTrustBatch hall(L"c:\\hall\\");
    hall.Add(L"scribo.dll", RecordWith(7));
    hall.Add(L"games", RecordWith(8));
    EXPECT_EQ(2u, table.Insert(std::move(hall)));
    EXPECT_TRUE(table.Insert(L"c:\\hall", RecordWith(9)));
    EXPECT_TRUE(table.Insert(L"", RecordWith(10)));
    EXPECT_TRUE(table.Insert(L"d:\\x.dll", RecordWith(11)));

    const std::vector<std::wstring> expected = {
        L"",
        L"c:\\hall",
        L"c:\\hall\\games",
        L"c:\\hall\\games\\chess\\a.dll",
        L"c:\\hall\\games\\chess\\a.dll.old",
        L"c:\\hall\\games\\chess\\b.dll",
        L"c:\\hall\\games\\\u00E5.dll",
        L"c:\\hall\\games\\\U00010000.dll",
        L"c:\\hall\\games\\\uE000.dll",
        L"c:\\hall\\scribo.dll",
        L"d:\\x.dll",
    };
    EXPECT_EQ(expected, KeysOf(table));
    ASSERT_EQ(expected.size(), table.Size());
    for (const FileTrustEntry& entry : table)
    {
        SCOPED_TRACE(testing::PrintToString(entry.Key()));
        EXPECT_EQ(&entry.Record, table.Find(entry.Key())) << "every key finds its own record";
    }
}

TEST(FileTrustTable, LookupsAreExact)
{
    FileTrustTable table;
    FileTrustBatch batch(L"c:\\hall\\");
    batch.Add(L"bin\\render.dll", RecordWith(1));
    batch.Add(L"bin\\render.dll2", RecordWith(2));
    EXPECT_EQ(2u, table.Insert(std::move(batch)));

    ASSERT_NE(nullptr, table.Find(L"c:\\hall\\bin\\render.dll"));
    EXPECT_EQ(1u, table.Find(L"c:\\hall\\bin\\render.dll")->ExpectedEntryPoint);
    for (const wchar_t* absent :
         {L"c:\\hall\\bin\\render.dl", L"c:\\hall\\bin\\render.dll1", L"C:\\hall\\bin\\render.dll",
          L"c:\\hall\\", L"c:\\hall", L"", L"c:\\hall\\bin\\render.dll\\"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(absent)));
        EXPECT_EQ(nullptr, table.Find(absent));
    }
    // A key with a zero unit inside is a key like any other.
    EXPECT_TRUE(table.Insert(std::wstring(L"c:\\hall\\bin\\render.dll\0x", 24), RecordWith(3)));
    EXPECT_EQ(1u, table.Find(L"c:\\hall\\bin\\render.dll")->ExpectedEntryPoint);
    ASSERT_NE(nullptr, table.Find(std::wstring(L"c:\\hall\\bin\\render.dll\0x", 24)));
    EXPECT_EQ(3u, table.Find(std::wstring(L"c:\\hall\\bin\\render.dll\0x", 24))->ExpectedEntryPoint);
}

TEST(FileTrustTable, TheFirstInsertionOfAKeyWinsWithinABatchAndAcrossBatches)
{
    FileTrustTable table;
    FileTrustBatch first(L"c:\\hall\\");
    first.Add(L"b.dll", RecordWith(1));
    first.Add(L"games\\chess\\x.dll", RecordWith(2));
    first.Add(L"b.dll", RecordWith(3)); // a repeat within the batch
    first.Add(L"a.dll", RecordWith(4));
    first.Add(L"b.dll", RecordWith(5));
    EXPECT_EQ(3u, table.Insert(std::move(first)));
    table.Find(L"c:\\hall\\b.dll")->Visited = 1;

    // The same keys again, cut between prefix and suffix in other places: none of them is new.
    FileTrustBatch game(L"c:\\hall\\games\\chess\\");
    game.Add(L"x.dll", RecordWith(6));
    game.Add(L"y.dll", RecordWith(7));
    EXPECT_EQ(1u, table.Insert(std::move(game)));
    FileTrustBatch wholeKeys(L"");
    wholeKeys.Add(L"c:\\hall\\b.dll", RecordWith(8));
    wholeKeys.Add(L"c:\\hall\\a.dll", RecordWith(9));
    EXPECT_EQ(0u, table.Insert(std::move(wholeKeys)));
    EXPECT_FALSE(table.Insert(L"c:\\hall\\games\\chess\\y.dll", RecordWith(10)));

    EXPECT_EQ((std::vector<std::wstring>{L"c:\\hall\\a.dll", L"c:\\hall\\b.dll",
                                         L"c:\\hall\\games\\chess\\x.dll", L"c:\\hall\\games\\chess\\y.dll"}),
              KeysOf(table));
    EXPECT_EQ(4u, table.Find(L"c:\\hall\\a.dll")->ExpectedEntryPoint);
    EXPECT_EQ(1u, table.Find(L"c:\\hall\\b.dll")->ExpectedEntryPoint);
    EXPECT_EQ(1, table.Find(L"c:\\hall\\b.dll")->Visited) << "a later insertion leaves the record as it is";
    EXPECT_EQ(2u, table.Find(L"c:\\hall\\games\\chess\\x.dll")->ExpectedEntryPoint);
    EXPECT_EQ(7u, table.Find(L"c:\\hall\\games\\chess\\y.dll")->ExpectedEntryPoint);

    table.Clear();
    EXPECT_EQ(0u, table.Size());
    EXPECT_EQ(nullptr, table.Find(L"c:\\hall\\a.dll"));
}

TEST(FileTrustTable, OfManyRepeatsOfAKeyTheFirstAddedWins)
{
    // Enough repeats that the sort splits them instead of comparing them one by one, empty suffixes
    // (which take no room of their own) and keys that differ only by a trailing zero unit among them.
    const std::wstring zero(1, L'\0');
    const std::wstring suffixes[] = {L"", L"x.dll", L"x.dll" + zero, L"x.dl", L"x.dll" + zero + zero};
    FileTrustBatch batch(L"c:\\hall\\");
    for (uint32_t round = 0; round < 40; ++round)
    {
        for (uint32_t i = 0; i < 5; ++i)
            batch.Add(suffixes[(i + round) % 5], RecordWith(round * 5 + i));
    }
    FileTrustTable table;
    EXPECT_EQ(5u, table.Insert(std::move(batch)));
    const std::vector<std::wstring> expected = {L"c:\\hall\\", L"c:\\hall\\x.dl", L"c:\\hall\\x.dll",
                                                L"c:\\hall\\x.dll" + zero, L"c:\\hall\\x.dll" + zero + zero};
    EXPECT_EQ(expected, KeysOf(table));
    // Round 0 added suffix i as record i.
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const FileTrustRecord* found = table.Find(L"c:\\hall\\" + suffixes[i]);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(i, found->ExpectedEntryPoint);
    }
}

TEST(FileTrustTable, AgreesWithAnOrderedMapOnManyKeysOfFewUnits)
{
    // Short keys of a small alphabet that holds a zero unit and the largest one, so that long runs of
    // equal units, keys that end where others go on, and repeats are everywhere; batches with prefixes
    // that cut the same keys in other places. The map is std::map, first emplace winning.
    const wchar_t alphabet[] = {
        L'a', L'b', L'\\', L'\0', static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0x00E5)};
    uint32_t state = 12345;
    const auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    std::map<std::wstring, uint32_t> expected;
    FileTrustTable table;
    uint32_t number = 0;
    for (const std::wstring prefix : {L"", L"a\\", L"a", L"", L"a\\b\\", L"b"})
    {
        FileTrustBatch batch(prefix);
        for (int i = 0; i < 3000; ++i)
        {
            std::wstring suffix(next(14), L'a');
            for (wchar_t& unit : suffix)
                unit = alphabet[next(static_cast<uint32_t>(std::size(alphabet)))];
            batch.Add(suffix, RecordWith(number));
            expected.emplace(prefix + suffix, number);
            ++number;
        }
        (void)table.Insert(std::move(batch));
    }
    ASSERT_EQ(expected.size(), table.Size());
    auto want = expected.begin();
    for (const FileTrustEntry& entry : table)
    {
        ASSERT_EQ(want->first, entry.Key());
        EXPECT_EQ(want->second, entry.Record.ExpectedEntryPoint) << "the first insertion wins";
        ++want;
    }
    for (const auto& [key, first] : expected)
    {
        const FileTrustRecord* found = table.Find(key);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(first, found->ExpectedEntryPoint);
    }
}

TEST(FileTrustTable, ABatchInterleavedWithManyPresentKeysLandsInOrder)
{
    // Even keys first, then the odd ones and a repeat of every tenth even one in a second batch: each
    // new key goes between two present ones, near or far from the previous one.
    FileTrustTable table;
    FileTrustBatch even(L"k");
    FileTrustBatch odd(L"k");
    for (int i = 0; i < 3000; ++i)
    {
        const std::wstring number = std::to_wstring(10000 + i).substr(1); // four digits
        if (i % 2 == 0)
            even.Add(number, RecordWith(static_cast<uint32_t>(i)));
        else if (i > 2000)
            odd.Add(number, RecordWith(static_cast<uint32_t>(i)));
        if (i % 20 == 0)
            odd.Add(number, RecordWith(99999));
    }
    EXPECT_EQ(1500u, table.Insert(std::move(even)));
    EXPECT_EQ(500u, table.Insert(std::move(odd)));
    ASSERT_EQ(2000u, table.Size());
    std::wstring previous;
    uint32_t count = 0;
    for (const FileTrustEntry& entry : table)
    {
        const std::wstring key = entry.Key();
        EXPECT_LT(previous, key);
        EXPECT_EQ(static_cast<uint32_t>(std::stoi(key.substr(1))), entry.Record.ExpectedEntryPoint)
            << "the first wins";
        previous = key;
        ++count;
    }
    EXPECT_EQ(2000u, count);
}

} // namespace
