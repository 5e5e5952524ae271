// The keys the sealing tool's records get in the host's trust table, against the host's lookup of the
// file it is about to load: whether the host finds the record the tool stored. Each row's answer is
// written by hand from the two rules (a record's key: hall root + "\" + stored path, A-Z lower-cased;
// the lookup key: the long path with A-Z lower-cased, "\\" then "\.\" collapsed once each) and from
// the names Windows resolves a typed path to.
#include "manifest/FileTrustKey.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "tools/seal/HallLayout.h" // FullLongPath
#include "tools/seal/SealFiles.h"  // ResolveRecordPath
#include "trust/TrustLookupKey.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace
{

using namespace RevuvIrez;
using TestHarness::Narrow;

// A hall on disk: the tool stores the names the file system resolves a PATH argument to, so the table
// is checked against real files.
class FileTrustKeyOnDisk : public ::testing::Test
{
protected:
    FileTrustKeyOnDisk()
    {
        for (const wchar_t* file : {L"Common\\Scribo.dll", L"Bin\\Render.DLL", L"Bin\\\u00C4pfel.dll",
                                    L"Games\\\u56F4\u68CB\\Go.dll", L"Games\\Chess\\Chess.dll",
                                    L"Bin\\A Library With A Long Name.dll"})
            TestHarness::WriteText(Hall / file, "a file");
    }

    // The hall root as the host's hall search gives it: long form, no trailing backslash.
    std::wstring Root() const { return FullLongPath(Hall.Path()); }

    TestHarness::TempDir Hall;
};

TEST_F(FileTrustKeyOnDisk, TheHostFindsWhatTheToolStoresOnlyWhereBothRulesAgree)
{
    wchar_t shortForm[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameW((Root() + L"\\Bin\\A Library With A Long Name.dll").c_str(), shortForm,
                                    MAX_PATH));
    const std::wstring shortName = std::wstring(shortForm).substr(std::wstring(shortForm).rfind(L'\\') + 1);
    ASSERT_NE(L"A Library With A Long Name.dll", shortName) << "no 8.3 form";
    ASSERT_NE(0u, GetShortPathNameW(Root().c_str(), shortForm, MAX_PATH));
    const std::wstring rootShortName =
        std::wstring(shortForm).substr(std::wstring(shortForm).rfind(L'\\') + 1);

    struct Row
    {
        const char* Name;
        std::wstring Argument; // a PATH argument of the sealing tool, relative to the hall's root
        const wchar_t* Stored; // the record path the tool stores; null when the tool refuses the argument
        std::wstring HostPath; // the long path the host checks before it loads the file, below the root
        bool Found;            // whether the host finds the record (of the argument as given, if refused)
        bool RootInOtherCase = false; // the host has the hall's root with A-Z in the other case
    } rows[] = {
        {"as on disk", L"Common\\Scribo.dll", L"Common\\Scribo.dll", L"Common\\Scribo.dll", true},
        {"ASCII letters in other cases", L"COMMON\\scribo.DLL", L"Common\\Scribo.dll", L"Common\\Scribo.dll",
         true},
        {"the root in another case", L"Common\\Scribo.dll", L"Common\\Scribo.dll", L"Common\\Scribo.dll",
         true, true},
        {"non-ASCII, same case", L"Bin\\\u00C4pfel.dll", L"Bin\\\u00C4pfel.dll", L"Bin\\\u00C4pfel.dll",
         true},
        // Only A-Z fold in the host's keys: the name on disk is stored, not the one typed.
        {"non-ASCII, other case", L"Bin\\\u00E4pfel.dll", L"Bin\\\u00C4pfel.dll", L"Bin\\\u00C4pfel.dll",
         true},
        {"CJK", L"Games\\\u56F4\u68CB\\Go.dll", L"Games\\\u56F4\u68CB\\Go.dll",
         L"Games\\\u56F4\u68CB\\Go.dll", true},
        {"forward slashes", L"Bin/Render.DLL", L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"mixed slashes", L"Games/Chess\\Chess.dll", L"Games\\Chess\\Chess.dll", L"Games\\Chess\\Chess.dll",
         true},
        // Windows opens one file for all of these spellings; the host looks it up by its long path.
        {"doubled backslash", L"Bin\\\\Render.DLL", L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"doubled backslash, looked up doubled", L"Bin\\\\Render.DLL", L"Bin\\Render.DLL",
         L"Bin\\\\Render.DLL", true},
        {"doubled slash", L"Bin//Render.DLL", L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"dot part", L".\\Bin\\Render.DLL", L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"dot-dot part", L"Bin\\..\\Common\\Scribo.dll", L"Common\\Scribo.dll", L"Common\\Scribo.dll", true},
        {"trailing blank", L"Common\\Scribo.dll ", L"Common\\Scribo.dll", L"Common\\Scribo.dll", true},
        {"trailing dot", L"Common\\Scribo.dll.", L"Common\\Scribo.dll", L"Common\\Scribo.dll", true},
        {"trailing blanks and dots", L"Bin\\Render.DLL. . ", L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"8.3 short name", L"Bin\\" + shortName, L"Bin\\A Library With A Long Name.dll",
         L"Bin\\A Library With A Long Name.dll", true},
        // A missing file keeps its name as typed, below the names on disk of the folders that exist.
        {"missing file", L"bin\\Missing.DLL", L"Bin\\Missing.DLL", L"Bin\\Missing.DLL", true},
        {"missing folder", L"games\\Nowhere\\Go.dll", L"Games\\Nowhere\\Go.dll", L"Games\\Nowhere\\Go.dll",
         true},
        {"8.3 short name back into the root", L"..\\" + rootShortName + L"\\Bin\\Render.DLL",
         L"Bin\\Render.DLL", L"Bin\\Render.DLL", true},
        {"leading backslash", L"\\Common\\Scribo.dll", nullptr, L"Common\\Scribo.dll", false},
        {"climbing out", L"..\\Scribo.dll", nullptr, L"Common\\Scribo.dll", false},
        {"the root itself", L"Common\\..", nullptr, L"Common\\Scribo.dll", false},
        {"a wildcard", L"Common\\Scrib?.dll", nullptr, L"Common\\Scribo.dll", false},
    };
    // One resolver for all rows, as create takes a list: what it knows of a folder from one row must
    // give each later row the record path that a resolution of its own gives.
    RecordPathResolver resolver(Root());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        std::wstring stored;
        std::wstring problem;
        EXPECT_EQ(row.Stored != nullptr, ResolveRecordPath(Root(), row.Argument, stored, problem))
            << Narrow(problem);
        EXPECT_EQ(std::wstring(row.Stored != nullptr ? row.Stored : L""), stored);
        std::wstring listed;
        std::wstring listedProblem;
        EXPECT_EQ(row.Stored != nullptr, resolver.Resolve(row.Argument, listed, listedProblem));
        EXPECT_EQ(stored, listed);
        EXPECT_EQ(problem, listedProblem);

        // The record as the tool writes it (or the argument as it stands, for a refused one), read as
        // the host's loader reads it.
        ManifestRecord record;
        record.Path = stored.empty() ? row.Argument : stored;
        std::vector<uint8_t> body;
        ASSERT_TRUE(BuildManifestBody(L"RevuvIrez", ManifestVersion, {record}, body));
        FileTrustTable table;
        ASSERT_EQ(ManifestLoad::Loaded,
                  ReadManifestBodyIntoTable(body.data(), static_cast<int32_t>(body.size()), Root().c_str(),
                                            L"RevuvIrez", table));
        ASSERT_EQ(1u, table.Size());
        // The loader keys records as the tool's own key does.
        EXPECT_EQ(MakeTrustKey(Root(), record.Path), table.begin()->Key());

        std::wstring hostRoot = Root();
        if (row.RootInOtherCase)
        {
            for (wchar_t& unit : hostRoot)
                unit = unit >= L'a' && unit <= L'z'
                           ? unit - L'a' + L'A'
                           : (unit >= L'A' && unit <= L'Z' ? unit - L'A' + L'a' : unit);
        }
        EXPECT_EQ(row.Found, table.Find(NormalizeTrustLookupKey(hostRoot + L"\\" + row.HostPath)) != nullptr)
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
