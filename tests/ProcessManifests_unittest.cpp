// Loading the process's manifests in one step, on real halls in temporary folders with manifests sealed
// under the build's key: when the settings are asked for, which games the pass loads and what it reports.
#include "manifest/HallDiscovery.h" // GameManifestName, HallManifestName
#include "manifest/ProcessManifests.h"
#include "manifest/FileTrustKey.h"

#include "ManifestFixtures.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
