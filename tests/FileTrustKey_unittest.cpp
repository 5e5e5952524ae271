// The keys the sealing tool's records get in the host's trust table, against the host's lookup of the
// file it is about to load: whether the host finds the record the tool stored. Each row's answer is
// written by hand from the two rules (a record's key: hall root + "\" + stored path, A-Z lower-cased;
// the lookup key: the long path with A-Z lower-cased, "\\" then "\.\" collapsed once each).
#include "manifest/FileTrustKey.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "tools/seal/SealFiles.h" // RecordPath
#include "trust/TrustLookupKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace RevuvIrez;

// The hall root as the host's hall search gives it: long form, no trailing backslash.
constexpr wchar_t HallRoot[] = L"D:\\Games\\Hall";

TEST(FileTrustKey, TheHostFindsWhatTheToolStoresOnlyWhereBothRulesAgree)
{
    struct Row
    {
        const char* Name;
        const wchar_t* Argument; // a PATH argument of the sealing tool, relative to the hall's root
        const wchar_t* Stored;   // the record path the tool stores; null when the tool refuses the argument
        const wchar_t* HostPath; // the long path the host checks before it loads the file
        bool Found;              // whether the host finds the record (of the argument as given, if refused)
    } rows[] = {
        {"as on disk", L"Common\\Scribo.dll", L"Common\\Scribo.dll", L"D:\\Games\\Hall\\Common\\Scribo.dll",
         true},
        {"ASCII letters in other cases", L"COMMON\\scribo.DLL", L"COMMON\\scribo.DLL",
         L"D:\\Games\\Hall\\Common\\Scribo.dll", true},
        {"the root in another case", L"Common\\Scribo.dll", L"Common\\Scribo.dll",
         L"d:\\GAMES\\hall\\Common\\Scribo.dll", true},
        {"non-ASCII, same case", L"Bin\\\u00C4pfel.dll", L"Bin\\\u00C4pfel.dll",
         L"D:\\Games\\Hall\\Bin\\\u00C4pfel.dll", true},
        // Only A-Z fold: a non-ASCII letter typed in another case than the file system keeps names in is
        // stored, and the host's long path never matches it.
        {"non-ASCII, other case", L"Bin\\\u00E4pfel.dll", L"Bin\\\u00E4pfel.dll",
         L"D:\\Games\\Hall\\Bin\\\u00C4pfel.dll", false},
        {"CJK", L"Games\\\u56F4\u68CB\\Go.dll", L"Games\\\u56F4\u68CB\\Go.dll",
         L"D:\\Games\\Hall\\Games\\\u56F4\u68CB\\Go.dll", true},
        {"forward slashes", L"Bin/Render.DLL", L"Bin\\Render.DLL", L"D:\\Games\\Hall\\Bin\\Render.DLL", true},
        {"mixed slashes", L"Games/Chess\\Chess.dll", L"Games\\Chess\\Chess.dll",
         L"D:\\Games\\Hall\\Games\\Chess\\Chess.dll", true},
        // The host's lookup collapses a doubled separator, so a key holding one is never looked up.
        {"doubled backslash", L"Bin\\\\Render.DLL", nullptr, L"D:\\Games\\Hall\\Bin\\Render.DLL", false},
        {"doubled backslash, looked up doubled", L"Bin\\\\Render.DLL", nullptr,
         L"D:\\Games\\Hall\\Bin\\\\Render.DLL", false},
        {"doubled slash", L"Bin//Render.DLL", nullptr, L"D:\\Games\\Hall\\Bin\\Render.DLL", false},
        {"leading backslash", L"\\Common\\Scribo.dll", nullptr, L"D:\\Games\\Hall\\Common\\Scribo.dll",
         false},
        // "." and ".." parts stay in a key, and the long path of the file has none.
        {"dot part", L".\\Bin\\Render.DLL", nullptr, L"D:\\Games\\Hall\\Bin\\Render.DLL", false},
        {"dot-dot part", L"Bin\\..\\Common\\Scribo.dll", nullptr, L"D:\\Games\\Hall\\Common\\Scribo.dll",
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        const std::wstring stored = RecordPath(row.Argument);
        EXPECT_EQ(std::wstring(row.Stored != nullptr ? row.Stored : L""), stored);

        // The record as the tool writes it (or the argument as it stands, for a refused one), read as
        // the host's loader reads it.
        ManifestRecord record;
        record.Path = stored.empty() ? std::wstring(row.Argument) : stored;
        std::vector<uint8_t> body;
        ASSERT_TRUE(BuildManifestBody(L"RevuvIrez", ManifestVersion, {record}, body));
        FileTrustTable table;
        ASSERT_EQ(ManifestLoad::Loaded,
                  ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()), HallRoot,
                                            L"RevuvIrez", table));
        ASSERT_EQ(1u, table.Size());
        // The loader keys records as the tool's own key does.
        EXPECT_EQ(MakeTrustKey(HallRoot, record.Path), table.begin()->Key());

        EXPECT_EQ(row.Found, table.Find(NormalizeTrustLookupKey(row.HostPath)) != nullptr)
            << testing::PrintToString(table.begin()->Key());
    }
}

TEST(FileTrustKey, APrefixMadeOnceAndEachPathAppendedGiveTheWholeKey)
{
    std::wstring key = TrustKeyPrefix(L"D:\\Games\\Hall");
    EXPECT_EQ(L"d:\\games\\hall\\", key);
    AppendTrustKeyPart(key, L"Bin\\\u00C4\u0130Render.DLL");
    EXPECT_EQ(L"d:\\games\\hall\\bin\\\u00C4\u0130render.dll", key);
    EXPECT_EQ(key, MakeTrustKey(L"D:\\Games\\Hall", L"Bin\\\u00C4\u0130Render.DLL"));
    EXPECT_EQ(L"\\", MakeTrustKey(L"", L""));
}

} // namespace
