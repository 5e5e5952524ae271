// FileTrustTable: exact lookups, the first insertion winning within a batch and across batches, the
// entries in the order inserted, with keys whose prefix and suffix are split in different places; a
// large generated manifest against an ordered map; many small batches; insertions that run out of memory.
#include "manifest/FileTrustTable.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"

#include "AllocationFailure.h"
#include "TestHarness.h" // Narrow

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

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

TEST(FileTrustTable, EveryKeyFindsItsOwnRecordAndTheEntriesKeepTheOrderInserted)
{
    // Across three batches with prefixes of their own and single keys: keys that are proper prefixes of
    // others, the empty key, units beyond ASCII and surrogates.
    FileTrustTable table;
    FileTrustBatch games(L"c:\\hall\\games\\");
    games.Add(L"chess\\b.dll", RecordWith(1));
    games.Add(L"chess\\a.dll", RecordWith(2));
    games.Add(L"chess\\a.dll.old", RecordWith(3));
    games.Add(L"\u00E5.dll", RecordWith(4));
    games.Add(L"\uE000.dll", RecordWith(5));
    games.Add(L"\U00010000.dll", RecordWith(6)); // D800 DC00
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
        L"c:\\hall\\games\\chess\\b.dll",
        L"c:\\hall\\games\\chess\\a.dll",
        L"c:\\hall\\games\\chess\\a.dll.old",
        L"c:\\hall\\games\\\u00E5.dll",
        L"c:\\hall\\games\\\uE000.dll",
        L"c:\\hall\\games\\\U00010000.dll",
        L"c:\\hall\\scribo.dll",
        L"c:\\hall\\games",
        L"c:\\hall",
        L"",
        L"d:\\x.dll",
    };
    EXPECT_EQ(expected, KeysOf(table));
    ASSERT_EQ(expected.size(), table.Size());
    uint32_t number = 1;
    for (const FileTrustEntry& entry : table)
    {
        SCOPED_TRACE(testing::PrintToString(entry.Key()));
        EXPECT_EQ(&entry.Record, table.Find(entry.Key())) << "every key finds its own record";
        EXPECT_EQ(number++, entry.Record.ExpectedEntryPoint);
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

    EXPECT_EQ((std::vector<std::wstring>{L"c:\\hall\\b.dll", L"c:\\hall\\games\\chess\\x.dll",
                                         L"c:\\hall\\a.dll", L"c:\\hall\\games\\chess\\y.dll"}),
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
    // Many repeats, empty suffixes (which take no room of their own) and keys that differ only by a
    // trailing zero unit among them.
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
    std::vector<std::wstring> expected; // round 0 added them in this order
    for (const std::wstring& suffix : suffixes)
        expected.push_back(L"c:\\hall\\" + suffix);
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
    // that cut the same keys in other places. The map is std::map, first emplace winning; the order of
    // first insertion is kept beside it.
    const wchar_t alphabet[] = {
        L'a', L'b', L'\\', L'\0', static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0x00E5)};
    uint32_t state = 12345;
    const auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    std::map<std::wstring, uint32_t> expected;
    std::vector<std::wstring> firstInserted;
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
            if (expected.emplace(prefix + suffix, number).second)
                firstInserted.push_back(prefix + suffix);
            ++number;
        }
        (void)table.Insert(std::move(batch));
    }
    ASSERT_EQ(expected.size(), table.Size());
    EXPECT_EQ(firstInserted, KeysOf(table));
    for (const auto& [key, first] : expected)
    {
        const FileTrustRecord* found = table.Find(key);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(first, found->ExpectedEntryPoint) << "the first insertion wins";
    }
}

TEST(FileTrustTable, ABatchOfNewKeysAndRepeatsAmongManyPresentOnesKeepsTheFirstOfEach)
{
    // Even keys first, then the odd ones and a repeat of every tenth even one in a second batch, which
    // makes the index grow with the present keys in it.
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
    // The even keys in their order, then the new odd ones in theirs.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 3000; i += 2)
        order.push_back(i);
    for (uint32_t i = 2001; i < 3000; i += 2)
        order.push_back(i);
    auto want = order.begin();
    for (const FileTrustEntry& entry : table)
    {
        const std::wstring key = entry.Key();
        EXPECT_EQ(*want, static_cast<uint32_t>(std::stoi(key.substr(1))));
        EXPECT_EQ(*want, entry.Record.ExpectedEntryPoint) << "the first wins";
        EXPECT_EQ(&entry.Record, table.Find(key));
        ++want;
    }
    EXPECT_EQ(nullptr, table.Find(L"k2001x"));
    EXPECT_EQ(nullptr, table.Find(L"k1999"));
}

// A hall-like path of the large manifest below: folders and names in mixed case, now and then a unit
// beyond ASCII.
std::wstring GeneratedPath(uint32_t i)
{
    std::wstring path = L"Games\\Game" + std::to_wstring(i % 700) + L"\\" + (i % 3 == 0 ? L"BIN" : L"bin") +
                        L"\\Module" + std::to_wstring(i) + L".dll";
    if (i % 11 == 0)
        path.insert(path.size() - 4, 1, static_cast<wchar_t>(0x00C0 + i % 64));
    return path;
}

TEST(FileTrustTable, ALargeGeneratedManifestAndTwoGamesAgreeWithAnOrderedMap)
{
    // The hall's manifest of 100,000 records, then two games' whose folders lie inside the hall, so that
    // many of their keys are the hall's, cut between prefix and suffix elsewhere. Repeats within each
    // manifest differ from the first in the case of ASCII letters only. Loaded as the host loads them;
    // the map is built from the same records, first emplace winning.
    const std::wstring hall = L"C:\\Users\\Player\\RevuvIrez";
    struct Manifest
    {
        std::wstring Directory;
        std::wstring Tag;
        std::vector<ManifestRecord> Records;
    };
    std::vector<Manifest> manifests = {{hall, L"RevuvIrez", {}},
                                       {hall + L"\\Games\\Game7", L"Seven", {}},
                                       {hall + L"\\Games\\Game8", L"Eight", {}}};
    uint32_t number = 0;
    for (uint32_t i = 0; i < 100000; ++i)
    {
        ManifestRecord record;
        record.Path = GeneratedPath(i);
        record.EntryPoint = number++;
        manifests[0].Records.push_back(record);
        if (i % 97 == 0)
        {
            for (wchar_t& unit : record.Path)
                unit = unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - L'a' + L'A') : unit;
            record.EntryPoint = number++;
            manifests[0].Records.push_back(record);
        }
    }
    for (size_t game = 1; game < manifests.size(); ++game)
    {
        const uint32_t folder = game == 1 ? 7 : 8;
        for (uint32_t i = 0; i < 12000; ++i)
        {
            // Half of them the hall's own records of that game's folder, half new ones.
            ManifestRecord record;
            const uint32_t module = i % 2 == 0 ? folder + 700 * (i / 2) : 200000 + i;
            record.Path = GeneratedPath(module).substr(std::wstring(L"Games\\Game").size() +
                                                       std::to_wstring(folder).size() + 1);
            record.EntryPoint = number++;
            manifests[game].Records.push_back(record);
        }
    }

    FileTrustTable table;
    std::map<std::wstring, uint32_t> expected;
    std::vector<std::wstring> firstInserted;
    for (const Manifest& manifest : manifests)
    {
        std::vector<uint8_t> body;
        ASSERT_TRUE(BuildManifestBody(manifest.Tag, ManifestVersion, manifest.Records, body));
        ASSERT_EQ(ManifestLoad::Loaded,
                  ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()),
                                            manifest.Directory.c_str(), manifest.Tag.c_str(), table));
        for (const ManifestRecord& record : manifest.Records)
        {
            const std::wstring key = MakeTrustKey(manifest.Directory, record.Path);
            if (expected.emplace(key, record.EntryPoint).second)
                firstInserted.push_back(key);
        }
    }
    ASSERT_EQ(expected.size(), table.Size());
    EXPECT_LT(expected.size(), number) << "the manifests hold repeats";
    EXPECT_EQ(firstInserted, KeysOf(table));

    // Every key finds the first record of it, and keys near it, which are none, find nothing.
    for (const auto& [key, first] : expected)
    {
        const FileTrustRecord* found = table.Find(key);
        ASSERT_NE(nullptr, found) << Narrow(key);
        EXPECT_EQ(first, found->ExpectedEntryPoint) << Narrow(key);
        std::wstring changed = key;
        changed.back() = static_cast<wchar_t>(changed.back() + 1);
        std::wstring upper = key;
        upper[0] = static_cast<wchar_t>(upper[0] - L'a' + L'A');
        for (const std::wstring& nearKey :
             {key.substr(0, key.size() - 1), key + L'\0', key + L"l", changed, upper, key.substr(1)})
        {
            ASSERT_EQ(0u, expected.count(nearKey)) << Narrow(nearKey);
            EXPECT_EQ(nullptr, table.Find(nearKey)) << Narrow(nearKey);
        }
    }
}

// The keys and records of a table, in its order.
std::vector<std::pair<std::wstring, uint32_t>> ContentOf(const FileTrustTable& table)
{
    std::vector<std::pair<std::wstring, uint32_t>> content;
    for (const FileTrustEntry& entry : table)
        content.emplace_back(entry.Key(), entry.Record.ExpectedEntryPoint * 2 + entry.Record.Visited);
    return content;
}

TEST(FileTrustTable, ManySmallBatchesMoveTheEntriesAFewTimesInAll)
{
    // A hall of many small games: were the entries' room made just large enough for each batch, they
    // would move with every one, and the pass would grow with the square of the games.
    FileTrustTable table;
    int moves = 0;
    const FileTrustEntry* where = nullptr;
    constexpr int Batches = 300;
    for (int b = 0; b < Batches; ++b)
    {
        FileTrustBatch batch(L"c:\\hall\\game" + std::to_wstring(b) + L"\\");
        for (int i = 0; i < 10; ++i)
            batch.Add(L"bin\\module" + std::to_wstring(i) + L".dll", RecordWith(static_cast<uint32_t>(i)));
        ASSERT_EQ(10u, table.Insert(std::move(batch)));
        moves += table.begin() != where ? 1 : 0;
        where = table.begin();
    }
    EXPECT_EQ(static_cast<size_t>(Batches) * 10, table.Size());
    EXPECT_LE(moves, 16) << "of " << Batches << " batches";
}

TEST(FileTrustTable, AnInsertionThatRunsOutOfMemoryLeavesTheTableAsItWas)
{
    // Into an empty table and into one with keys present, enough new keys that the index grows, and
    // some of the present ones again. Each allocation of the insertion fails in turn, until one runs
    // through.
    const struct
    {
        const char* Name;
        int Present;
    } cases[] = {{"empty table", 0}, {"keys present", 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FileTrustTable table;
        for (int i = 0; i < c.Present; ++i)
            ASSERT_TRUE(table.Insert(L"c:\\hall\\present" + std::to_wstring(i), RecordWith(i)));
        if (c.Present > 0)
            table.Find(L"c:\\hall\\present0")->Visited = 1;
        const auto before = ContentOf(table);
        bool inserted = false;
        for (int allowed = 0; allowed < 50 && !inserted; ++allowed)
        {
            SCOPED_TRACE(allowed);
            FileTrustBatch batch(L"c:\\hall\\");
            for (int i = 0; i < 100; ++i)
                batch.Add(L"new" + std::to_wstring(i), RecordWith(1000 + i));
            batch.Add(L"present0", RecordWith(2000));
            size_t count = 0;
            try
            {
                const AllocationFailure failure(allowed);
                count = table.Insert(std::move(batch));
                inserted = true;
            }
            catch (const std::bad_alloc&)
            {
                EXPECT_EQ(before, ContentOf(table));
                EXPECT_EQ(nullptr, table.Find(L"c:\\hall\\new0"));
                for (const auto& [key, record] : before)
                    EXPECT_NE(nullptr, table.Find(key)) << Narrow(key);
                continue;
            }
            const size_t added = c.Present > 0 ? 100 : 101; // present0 is new to an empty table
            EXPECT_EQ(added, count);
            EXPECT_EQ(before.size() + added, table.Size());
            EXPECT_EQ(c.Present > 0 ? 0u : 2000u, table.Find(L"c:\\hall\\present0")->ExpectedEntryPoint);
            ASSERT_NE(nullptr, table.Find(L"c:\\hall\\new99"));
            EXPECT_EQ(1099u, table.Find(L"c:\\hall\\new99")->ExpectedEntryPoint);
        }
        EXPECT_TRUE(inserted);
    }
}

} // namespace
