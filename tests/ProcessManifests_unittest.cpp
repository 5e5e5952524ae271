// Loading the process's manifests in one step, on real halls in temporary folders with manifests sealed
// under the build's key: when the settings are asked for, which games the pass loads and what it reports,
// and a pass of many games sharing records against their loads one after another.
#include "manifest/HallDiscovery.h" // GameManifestName, HallManifestName
#include "manifest/ProcessManifests.h"
#include "manifest/FileTrustKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"

#include "ManifestFixtures.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// Settings that name their games to the pass, and record when they were asked.
class ListedGames final : public HallSettingsReader
{
public:
    explicit ListedGames(std::vector<std::wstring> names) : Names(std::move(names)) {}

    void ReadHallSettings(const std::wstring& hallRoot, GameManifestPass& games) override
    {
        Roots.push_back(hallRoot);
        games.Begin();
        for (const std::wstring& name : Names)
            Results.push_back(games.LoadGame(name));
    }

    std::vector<std::wstring> Names;
    std::vector<std::wstring> Roots;
    std::vector<bool> Results; // LoadGame's answer for each name
};

// A hall with its manifest, three game folders each with one library, and config.ini naming them.
class ProcessManifestsTest : public ::testing::Test
{
protected:
    ProcessManifestsTest()
    {
        for (const wchar_t* file : {L"Common\\Scribo.dll", L"Chess\\Chess.dll", L"Cards\\Cards.dll",
                                    L"Poker\\Poker.dll", L"Bin\\Tool.dll"})
            CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall / file);
        ManifestFixtures::WriteSealedManifest(Hall.Path(), HallManifestName, HallManifestTag,
                                              {L"Common\\Scribo.dll"});
        ManifestFixtures::WriteSealedManifest(Hall / L"Chess", GameManifestName, L"Chess", {L"Chess.dll"});
        ManifestFixtures::WriteSealedManifest(Hall / L"Cards", GameManifestName, L"Cards", {L"Cards.dll"});
        WriteText(Hall / L"Poker\\GameSeal.dat", "damaged");
        WriteText(Hall / L"config.ini", "ConfPath=Chess\\Chess.ini\r\nConfPath=Cards\\Cards.ini\r\n"
                                        "ConfPath=Poker\\Poker.ini\r\nConfPath=Darts\\Darts.ini\r\n");
    }

    bool Listed(const FileTrustTable& table, const std::wstring& file) const
    {
        return table.Find(MakeTrustKey(Hall.Path(), file)) != nullptr;
    }

    TempDir Hall;
};

TEST_F(ProcessManifestsTest, TheSettingsAreAskedForOnceTheRootIsFoundAndEachGameLoadsAsItIsNamed)
{
    struct Case
    {
        const char* Name;
        std::vector<std::wstring> Games;
        std::vector<bool> Results;
        ProcessManifestLoad Load;
        std::vector<std::wstring> ListedFiles;
    } cases[] = {
        {"no game", {}, {}, ProcessManifestLoad::Loaded, {L"Common\\Scribo.dll"}},
        {"names in any case of A-Z",
         {L"CHESS", L"cards"},
         {true, true},
         ProcessManifestLoad::Loaded,
         {L"Common\\Scribo.dll", L"Chess\\Chess.dll", L"Cards\\Cards.dll"}},
        // Skipped without a report: no line names it, its folder is missing, the name is empty.
        {"games the pass does not find",
         {L"Golf", L"Darts", L"", L"Chess"},
         {true, true, true, true},
         ProcessManifestLoad::Loaded,
         {L"Common\\Scribo.dll", L"Chess\\Chess.dll"}},
        {"a manifest that does not load, and the games after it",
         {L"Poker", L"Cards"},
         {false, true},
         ProcessManifestLoad::GameNotLoaded,
         {L"Common\\Scribo.dll", L"Cards\\Cards.dll"}},
        // Loaded again, into records the table holds already.
        {"a name given twice",
         {L"Chess", L"chess"},
         {true, true},
         ProcessManifestLoad::Loaded,
         {L"Common\\Scribo.dll", L"Chess\\Chess.dll"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ListedGames settings(c.Games);
        FileTrustTable table;
        // From a folder below the root, as the host's executable may sit.
        EXPECT_EQ(c.Load, LoadProcessManifests(Hall / L"Bin", settings, table));
        EXPECT_EQ(std::vector<std::wstring>{Hall.Path()}, settings.Roots);
        EXPECT_EQ(c.Results, settings.Results);
        EXPECT_EQ(c.ListedFiles.size(), table.Size());
        for (const std::wstring& file : c.ListedFiles)
            EXPECT_TRUE(Listed(table, file)) << Narrow(file);
    }
}

// Seals dir's game manifest, tagged tag, listing files; the record of file i expects entry point
// firstEntryPoint + i, which tells whose record a key holds.
void WriteGameManifest(const std::wstring& dir, const std::wstring& tag,
                       const std::vector<std::wstring>& files, uint32_t firstEntryPoint)
{
    std::vector<ManifestRecord> records(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        records[i].Path = files[i];
        records[i].EntryPoint = firstEntryPoint + static_cast<uint32_t>(i);
    }
    std::vector<uint8_t> body;
    ASSERT_TRUE(BuildManifestBody(tag, ManifestVersion, records, body));
    ManifestFixtures::WriteSealedBody(dir + GameManifestName, body);
}

// The keys and entry points of a table, in the order inserted.
std::vector<std::pair<std::wstring, uint32_t>> ContentOf(const FileTrustTable& table)
{
    std::vector<std::pair<std::wstring, uint32_t>> content;
    for (const FileTrustEntry& entry : table)
        content.emplace_back(entry.Key(), entry.Record.ExpectedEntryPoint);
    return content;
}

TEST_F(ProcessManifestsTest, ManyGamesSharingRecordsFillTheTableAsTheirLoadsInTurnDo)
{
    // Twenty games each with another game in its folder, which the outer one lists as well: every key of
    // an inner game is an outer one's too, and the record of the game named first wins. Inner games come
    // first in the even folders; the inner game of folder 6 does not load, so there the outer one's win.
    constexpr int Folders = 20;
    constexpr int Damaged = 6;
    std::string config;
    std::vector<std::wstring> names;
    std::vector<std::wstring> dirs;
    for (int i = 0; i < Folders; ++i)
    {
        const std::wstring outer = L"Outer" + std::to_wstring(i);
        const std::wstring inner = L"Inner" + std::to_wstring(i);
        const std::wstring outerDir = Hall / outer;
        const std::wstring innerDir = outerDir + L"\\" + inner;
        MakeDirs(innerDir);
        std::vector<std::wstring> outerFiles;
        std::vector<std::wstring> innerFiles;
        for (int f = 0; f < 10; ++f)
        {
            outerFiles.push_back(L"own" + std::to_wstring(f) + L".dll");
            outerFiles.push_back(inner + L"\\lib" + std::to_wstring(f) + L".dll");
            innerFiles.push_back(L"lib" + std::to_wstring(f) + L".dll");
        }
        WriteGameManifest(outerDir, outer, outerFiles, 100000u * (2 * i + 1));
        if (i == Damaged)
            WriteText(innerDir + GameManifestName, "damaged");
        else
            WriteGameManifest(innerDir, inner, innerFiles, 100000u * (2 * i + 2));
        // The outer game relative to the hall, the inner one by its whole path.
        config += "ConfPath=" + Narrow(outer) + "\\\\" + Narrow(outer) + ".ini\r\n";
        config += "ConfPath=" + Narrow(innerDir) + "\\" + Narrow(inner) + ".ini\r\n";
        const bool innerFirst = i % 2 == 0;
        names.push_back(innerFirst ? inner : outer);
        dirs.push_back(innerFirst ? innerDir : outerDir);
        names.push_back(innerFirst ? outer : inner);
        dirs.push_back(innerFirst ? outerDir : innerDir);
    }
    WriteText(Hall / L"config.ini", config);

    ListedGames settings(names);
    FileTrustTable table;
    EXPECT_EQ(ProcessManifestLoad::GameNotLoaded, LoadProcessManifests(Hall.Path(), settings, table));

    // The same manifests loaded one after another into a table of their own.
    FileTrustTable inTurn;
    ASSERT_EQ(0, LoadManifest(Hall.Path().c_str(), HallManifestName, HallManifestTag, inTurn));
    std::vector<bool> results;
    for (size_t g = 0; g < names.size(); ++g)
        results.push_back(LoadManifest(dirs[g].c_str(), GameManifestName, names[g].c_str(), inTurn) == 0);
    EXPECT_EQ(results, settings.Results);
    EXPECT_EQ(ContentOf(inTurn), ContentOf(table));

    EXPECT_EQ(1u + Folders * 20, table.Size());
    for (int i = 0; i < Folders; ++i)
    {
        SCOPED_TRACE(i);
        const bool innerWins = i % 2 == 0 && i != Damaged;
        const std::wstring innerDir =
            Hall / (L"Outer" + std::to_wstring(i) + L"\\Inner" + std::to_wstring(i));
        const FileTrustRecord* shared = table.Find(MakeTrustKey(innerDir, L"lib3.dll"));
        ASSERT_NE(nullptr, shared);
        EXPECT_EQ(innerWins ? 100000u * (2 * i + 2) + 3 : 100000u * (2 * i + 1) + 7,
                  shared->ExpectedEntryPoint);
    }
}

TEST_F(ProcessManifestsTest, WithoutAHallNoSettingIsAskedFor)
{
    TempDir elsewhere;
    for (const std::wstring& start : {elsewhere.Path(), std::wstring()})
    {
        ListedGames settings({L"Chess"});
        FileTrustTable table;
        EXPECT_EQ(ProcessManifestLoad::HallNotFound, LoadProcessManifests(start, settings, table));
        EXPECT_TRUE(settings.Roots.empty());
        EXPECT_EQ(0u, table.Size());
    }
}

TEST_F(ProcessManifestsTest, APassThatHasNotBegunKnowsNoGameFolder)
{
    // config.ini is read when the pass begins, not before: the host reads it only when its pass runs.
    FileTrustTable table;
    GameManifestPass pass(Hall.Path(), table);
    EXPECT_TRUE(pass.LoadGame(L"Chess"));
    EXPECT_EQ(0u, table.Size());
    pass.Begin();
    EXPECT_TRUE(pass.LoadGame(L"Chess"));
    EXPECT_EQ(1u, table.Size());
    EXPECT_TRUE(pass.AllLoaded());
}

TEST_F(ProcessManifestsTest, AGamesFolderIsFoundByItsNameInAToZCaseAndAskedWhetherItExists)
{
    const std::string config = ReadText(Hall / L"config.ini");
    GameDirTable games;
    AddGameDirLines(std::wstring(config.begin(), config.end()), Hall.Path(), games);
    struct Case
    {
        const wchar_t* Name;
        bool Listed;
        std::wstring Dir;
        bool Exists;
    } cases[] = {
        {L"Chess", true, Hall / L"Chess", true},
        {L"cHESS", true, Hall / L"Chess", true},
        {L"Darts", true, Hall / L"Darts", false},
        {L"Golf", false, L"", false},
        {L"", false, L"", false},
        {L"Chess ", false, L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Name));
        const GameFolder folder = FindGameFolder(games, c.Name);
        EXPECT_EQ(c.Listed, folder.Listed);
        EXPECT_EQ(c.Dir, folder.Dir);
        EXPECT_EQ(c.Exists, folder.Exists);
    }
}

} // namespace
