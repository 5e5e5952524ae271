// The trust check as an object, in this process, against a hall in a temporary folder with manifests
// sealed under the build's key: when it reads the hall, what it would verify, and the state each object
// keeps. The process-wide check behind CheckFileTrust is covered end to end in TrustCheck_e2etest.cpp.
#include "manifest/HallDiscovery.h"   // GameManifestName, HallManifestName
#include "trust/DamagedFilesPrompt.h" // DamagedFilesPromptCaption
#include "trust/FileTrustCheck.h"

#include "ManifestFixtures.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// A hall whose manifest lists Common\Scribo.dll and Common\Other.dll, with the games Chess (its manifest
// lists Chess.dll) and Poker (its manifest damaged), and an empty Bin folder where the executable would be.
class FileTrustCheckTest : public ::testing::Test
{
protected:
    FileTrustCheckTest()
    {
        // A report that a case makes goes to a trust log of its own.
        EXPECT_TRUE(SetEnvironmentVariableW(L"AppData", AppData.Path().c_str()));
        for (const wchar_t* file : {L"Common\\Scribo.dll", L"Common\\Other.dll", L"Chess\\Chess.dll"})
            CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall / file);
        MakeDirs(Hall / L"Bin");
        ManifestFixtures::WriteSealedManifest(Hall.Path(), HallManifestName, HallManifestTag,
                                              {L"Common\\Scribo.dll", L"Common\\Other.dll"});
        ManifestFixtures::WriteSealedManifest(Hall / L"Chess", GameManifestName, L"Chess", {L"Chess.dll"});
        WriteText(Hall / L"Poker\\GameSeal.dat", "damaged");
        WriteText(Hall / L"config.ini", "ConfPath=Chess\\Chess.ini\r\nConfPath=Poker\\Poker.ini\r\n");
    }

    void Settings(const std::string& aux, const std::string& debug = "")
    {
        WriteText(Hall / L"config\\Dynamic\\AuxClientData.ini", "[FileSignCheck]\r\n" + aux);
        WriteText(Hall / L"config\\Original\\RevuvIrezDebug.ini", "[REVUVIREZ]\r\n" + debug);
    }

    // Runs one check, answering a prompt with Cancel; the prompts it showed.
    size_t Prompts(FileTrustCheck& check, const std::wstring& path, int expected = 1)
    {
        BoxAnswerer answerer(DamagedFilesPromptCaption, IDCANCEL);
        EXPECT_EQ(expected, check.Check(path.c_str(), L"CMain2"));
        return answerer.Boxes().size();
    }

    std::wstring Scribo() const { return Hall / L"Common\\Scribo.dll"; }
    std::wstring Other() const { return Hall / L"Common\\Other.dll"; }
    std::wstring Chess() const { return Hall / L"Chess\\Chess.dll"; }

    // Message boxes are found by their caption anywhere in the prefix: the capture's turn keeps this test's
    // prompts apart from those of the other tests that show them.
    DebugCapture Capture;
    TempDir AppData;
    TempDir Hall;
};

TEST_F(FileTrustCheckTest, ReadsTheHallAtItsFirstCheckOnly)
{
    Settings("GameNum=1\r\nGame0=Chess\r\n", "ScriboDebugger=2\r\n");
    FileTrustCheck check(Hall / L"Bin");
    EXPECT_TRUE(check.Policy().HallRoot.empty());
    EXPECT_FALSE(check.WouldVerify(Scribo().c_str()));
    EXPECT_EQ(0u, Prompts(check, Hall / L"Common\\Unlisted.dll"));

    EXPECT_EQ(Hall.Path(), check.Policy().HallRoot);
    EXPECT_EQ(2, check.Policy().TraceFlag);
    EXPECT_EQ(std::vector<std::wstring>{L"Chess"}, check.Policy().GameNames);
    for (const std::wstring& file : {Scribo(), Other(), Chess()})
        EXPECT_TRUE(check.WouldVerify(file.c_str())) << Narrow(file);

    // Settings edited later change nothing, and the hall is not read again.
    Settings("Disable=1\r\n");
    ManifestFixtures::WriteSealedManifest(Hall.Path(), HallManifestName, HallManifestTag,
                                          {L"Common\\Scribo.dll"});
    EXPECT_EQ(0u, Prompts(check, Hall / L"Common\\Unlisted.dll"));
    EXPECT_FALSE(check.Policy().CheckOff());
    EXPECT_TRUE(check.WouldVerify(Other().c_str()));
}

TEST_F(FileTrustCheckTest, AListedFileIsVerifiedOnceWhateverTheVerdict)
{
    Settings("");
    DamageCode(Other());
    FileTrustCheck check(Hall / L"Bin");
    EXPECT_EQ(0u, Prompts(check, Scribo()));
    EXPECT_FALSE(check.WouldVerify(Scribo().c_str()));
    EXPECT_TRUE(check.WouldVerify(Other().c_str()));
    EXPECT_EQ(1u, Prompts(check, Other()));
    EXPECT_FALSE(check.WouldVerify(Other().c_str()));
    EXPECT_EQ(0u, Prompts(check, Other()));

    // Another object keeps a state of its own: it verifies both files again.
    FileTrustCheck second(Hall / L"Bin");
    EXPECT_EQ(1u, Prompts(second, Other()));
    EXPECT_TRUE(second.WouldVerify(Scribo().c_str()));
}

TEST_F(FileTrustCheckTest, SwitchedOffItVerifiesNothingAndLoadsNoGame)
{
    Settings("Disable=1\r\nGameNum=2\r\nGame0=Chess\r\nGame1=Poker\r\n");
    DamageCode(Scribo());
    FileTrustCheck check(Hall / L"Bin");
    // No game pass, so Poker's damaged manifest is never read and prompts nothing.
    EXPECT_EQ(0u, Prompts(check, Scribo()));
    EXPECT_TRUE(check.Policy().CheckOff());
    EXPECT_TRUE(check.Policy().GameNames.empty());
    EXPECT_FALSE(check.WouldVerify(Other().c_str()));
}

TEST_F(FileTrustCheckTest, TheFirstChecksStepsComeInTheHostsOrder)
{
    Settings("GameNum=3\r\nGame0=Poker\r\nGame1=Golf\r\nGame2=Chess\r\n", "ScriboDebugger=1\r\n");
    FileTrustCheck check(Hall / L"Bin");
    EXPECT_EQ(1u, Prompts(check, Scribo()));
    Capture.Sync();
    const std::string prefix = TrustMessagePrefix(L"CMain2", Scribo());
    EXPECT_EQ((std::vector<std::string>{prefix + "Enable Check Game Dir",
                                        "CheckFileTrust: Load Game File Poker Failed\n",
                                        prefix + "Click Cancel Btn", prefix + "PE Md5 Matched"}),
              Capture.Lines(GetCurrentProcessId()));
    // The games after the one that failed were still loaded.
    EXPECT_TRUE(check.WouldVerify(Chess().c_str()));
}

TEST_F(FileTrustCheckTest, WithoutAHallItPromptsOnceAndVerifiesNothing)
{
    TempDir elsewhere;
    FileTrustCheck check(elsewhere.Path());
    EXPECT_EQ(1u, Prompts(check, Scribo()));
    EXPECT_EQ(0u, Prompts(check, Other()));
    EXPECT_TRUE(check.Policy().HallRoot.empty());
    EXPECT_FALSE(check.WouldVerify(Scribo().c_str()));
}

// The record for the crash report, as the check writes it: how its first check went, the policy, the
// games, and each library asked about with its verdict and the prompt's answer.
TEST_F(FileTrustCheckTest, NotesWhatItDidInItsRecord)
{
    Settings("GameNum=2\r\nGame0=Chess\r\nGame1=Poker\r\n", "ScriboDebugger=1\r\n");
    DamageCode(Other());
    auto state = std::make_unique<TrustState>();
    FileTrustCheck check(Hall / L"Bin", *state);
    EXPECT_EQ(state->Setup.load(), static_cast<int>(TrustSetup::NotRun));
    EXPECT_EQ(1u, Prompts(check, Scribo())); // for Poker's manifest; Scribo.dll matches
    EXPECT_EQ(1u, Prompts(check, Other()));
    EXPECT_EQ(0u, Prompts(check, Other()));
    EXPECT_EQ(0u, Prompts(check, Hall / L"Common\\Unlisted.dll"));

    EXPECT_EQ(state->Setup.load(), static_cast<int>(TrustSetup::GameNotLoaded));
    EXPECT_EQ(state->HallPromptAnswer, 1);
    EXPECT_TRUE(state->PolicyRead.load());
    EXPECT_EQ(Hall.Path(), state->HallRoot);
    EXPECT_EQ(state->TraceFlag, 1);
    EXPECT_EQ(state->OffSwitch, TrustOffSwitch::None);
    EXPECT_EQ(state->Records.load(), 3); // two of the hall's and Chess's one
    ASSERT_EQ(state->GameCount.load(), 2);
    EXPECT_EQ(std::wstring(state->Games[0].Name), L"Chess");
    EXPECT_TRUE(state->Games[0].Loaded);
    EXPECT_EQ(std::wstring(state->Games[1].Name), L"Poker");
    EXPECT_FALSE(state->Games[1].Loaded);
    struct Expected
    {
        std::wstring Path;
        TrustVerdict Verdict;
        int Answer;
    };
    const Expected libraries[] = {
        {Scribo(), TrustVerdict::Matched, -1},
        {Other(), TrustVerdict::Mismatch, 1},
        {Other(), TrustVerdict::VerifiedBefore, -1},
        {Hall / L"Common\\Unlisted.dll", TrustVerdict::NotListed, -1},
    };
    ASSERT_EQ(state->LibraryCount.load(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::wstring(state->Libraries[i].Path), libraries[i].Path);
        EXPECT_EQ(std::wstring(state->Libraries[i].CallerTag), L"CMain2");
        EXPECT_EQ(state->Libraries[i].Verdict.load(), static_cast<int>(libraries[i].Verdict));
        EXPECT_EQ(state->Libraries[i].PromptAnswer.load(), libraries[i].Answer);
    }
}

// Which setting switched the check off, a hall that was not found, and a check with more libraries than
// the record names.
TEST_F(FileTrustCheckTest, NotesTheSwitchAndAHallNotFound)
{
    struct Case
    {
        const char* Aux;
        const char* Debug;
        TrustOffSwitch Off;
        TrustVerdict Verdict;
    };
    const Case cases[] = {
        {"Disable=1\r\n", "", TrustOffSwitch::AuxDisable, TrustVerdict::CheckOff},
        {"", "DisableSignCheck=1\r\n", TrustOffSwitch::DebugSignCheckOff, TrustVerdict::CheckOff},
        {"Disable=2\r\n", "DisableSignCheck=1\r\n", TrustOffSwitch::None, TrustVerdict::Matched},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.Aux) + c.Debug);
        Settings(c.Aux, c.Debug);
        auto state = std::make_unique<TrustState>();
        FileTrustCheck check(Hall / L"Bin", *state);
        EXPECT_EQ(0u, Prompts(check, Scribo()));
        EXPECT_EQ(state->Setup.load(), static_cast<int>(TrustSetup::Loaded));
        EXPECT_EQ(state->OffSwitch, c.Off);
        EXPECT_EQ(state->Libraries[0].Verdict.load(), static_cast<int>(c.Verdict));
    }

    TempDir elsewhere;
    auto state = std::make_unique<TrustState>();
    FileTrustCheck check(elsewhere.Path(), *state);
    EXPECT_EQ(1u, Prompts(check, Scribo()));
    for (int i = 1; i < MaxTrustedLibraries + 3; ++i)
        EXPECT_EQ(0u, Prompts(check, Other()));
    EXPECT_EQ(state->Setup.load(), static_cast<int>(TrustSetup::HallNotFound));
    EXPECT_EQ(state->HallPromptAnswer, 1);
    EXPECT_FALSE(state->PolicyRead.load());
    EXPECT_EQ(state->Libraries[0].Verdict.load(), static_cast<int>(TrustVerdict::NotListed));
    EXPECT_EQ(state->LibraryCount.load(), MaxTrustedLibraries + 3);
    EXPECT_EQ(std::wstring(state->Libraries[MaxTrustedLibraries - 1].Path), Other());
}

} // namespace
