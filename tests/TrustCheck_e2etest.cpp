// The trust check in fresh driver processes against halls sealed with the real sealing tool.
#include "HomePage.h"
#include "TestHarness.h"
#include "ManifestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

const std::wstring PromptBody = L"Zelto游戏大厅文件已经破损，可能无法正常进行游戏。点击确定，退出并重新下载安"
                                L"装Zelto游戏大厅；点击取消，继续使用。";

class TrustCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Hall = Root / L"Hall";
        CopyFileTo(ExeDir() + L"\\TrustCheckDriver.exe", Hall + L"\\TrustCheckDriver.exe");
        CopyFileTo(ExeDir() + L"\\TrustCheckDriverNamedRevuvirez.exe", Hall + L"\\RevuvIrezDriver.exe");
        CopyFileTo(ExeDir() + L"\\iexplore.exe", Hall + L"\\iexplore.exe");
        CopyFileTo(ExeDir() + L"\\fabrik2.dll", Scribo());
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall + L"\\Common\\Other.dll");
        MakeDirs(Root / L"AppData\\Brannick\\RevuvIrez");
    }

    std::wstring Scribo() const { return Hall + L"\\Common\\Scribo.dll"; }
    std::wstring DebugIni() const { return Hall + L"\\config\\Original\\RevuvIrezDebug.ini"; }
    std::wstring AuxIni() const { return Hall + L"\\config\\Dynamic\\AuxClientData.ini"; }

    // Seals the files (relative to dir) into dir's manifest with the real tool.
    static void Seal(const std::wstring& dir, const std::wstring& tag, const std::wstring& files,
                     const std::wstring& out = L"")
    {
        ProcessOptions options;
        options.Arguments = L"create --dir \"" + dir + L"\" --tag " + tag +
                            (out.empty() ? L"" : L" --out \"" + out + L"\"") + L" " + files;
        ASSERT_EQ(0u, RunToEnd(StagedHallDir() + L"\\RevuvIrezSeal.exe", options))
            << Narrow(options.Arguments);
    }

    static void SetIni(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                       const std::wstring& value)
    {
        MakeDirs(path.substr(0, path.rfind(L'\\')));
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value.c_str(), path.c_str()));
    }

    void TraceOn() { SetIni(DebugIni(), L"REVUVIREZ", L"ScriboDebugger", L"1"); }

    struct Outcome
    {
        DWORD ExitCode = 0;
        std::vector<std::string> Lines;       // the driver's debugger lines
        std::vector<std::string> LogMessages; // the trust log's messages, each line's format checked
        std::vector<BoxAnswerer::Box> Boxes;
        std::vector<std::wstring> Browser; // command lines of the browser launches
    };

    // Runs the driver (in the hall, or the given program) with the commands; boxes get the answer.
    Outcome Run(const std::wstring& commands, int answer = IDCANCEL, std::wstring program = L"")
    {
        if (program.empty())
            program = Hall + L"\\TrustCheckDriver.exe";
        DeleteIfPresent(LogPath());
        DeleteIfPresent(Root / L"iexplore.log");
        ProcessOptions options;
        options.Arguments = commands;
        options.Environment[L"AppData"] = Root / L"AppData";
        options.Environment[L"REVUVIREZ_IEXPLORE_LOG"] = Root / L"iexplore.log";

        Outcome outcome;
        DWORD processId = 0;
        {
            BoxAnswerer answerer(DamagedFilesCaption, answer);
            outcome.ExitCode = RunToEnd(program, options, &processId);
            outcome.Boxes = answerer.Boxes();
        }
        Capture.Sync();
        outcome.Lines = Capture.Lines(processId);
        outcome.LogMessages = TrustLogMessages(LogPath(), program);
        // The browser is started asynchronously, and its record is created before its line is written:
        // after an OK, wait for the line (a time-out leaves it missing, which the caller's checks see).
        if (answer == IDOK)
            (void)WaitForJournal(Root / L"iexplore.log",
                                 [](const std::vector<std::wstring>& journal) { return !journal.empty(); });
        outcome.Browser = ReadJournal(Root / L"iexplore.log");
        return outcome;
    }

    std::wstring LogPath() const { return Root / L"AppData\\Brannick\\RevuvIrez\\FileTrust.log"; }

    DebugCapture Capture;
    TempDir Root;
    std::wstring Hall;
};

TEST_F(TrustCheck, AnIntactListedFilePassesAndIsTracedOnlyForScriboDebuggerOne)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll Common\\Other.dll");
    for (const wchar_t* setting : {L"0", L"1", L"2"})
    {
        SCOPED_TRACE(Narrow(setting));
        SetIni(DebugIni(), L"REVUVIREZ", L"ScriboDebugger", setting);
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
        std::vector<std::string> expected = {"Driver: check 1 = 1", "Driver: done"};
        if (std::wstring(setting) == L"1")
            expected.insert(expected.begin(), TrustMessagePrefix(L"CMain2", Scribo()) + "PE Md5 Matched");
        EXPECT_EQ(expected, outcome.Lines);
        EXPECT_TRUE(outcome.LogMessages.empty());
        EXPECT_TRUE(outcome.Boxes.empty());
    }
}

TEST_F(TrustCheck, AnUnlistedFileOrAMissingArgumentCostsNothing)
{
    // A hall manifest without the log library, on purpose: the tool seals it only when told to.
    Seal(Hall, L"RevuvIrez", L"--allow-unsealed-host-library Common\\Other.dll");
    TraceOn();
    // Held open without sharing: had the check opened it, its analysis would have failed.
    const Outcome outcome = Run(L"lock \"" + Scribo() + L"\" check \"" + Scribo() + L"\" CMain2 checknull");
    EXPECT_EQ((std::vector<std::string>{"Driver: check 1 = 1", "Driver: check 2 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_TRUE(outcome.LogMessages.empty());
    EXPECT_TRUE(outcome.Boxes.empty());
}

TEST_F(TrustCheck, AFileIsVerifiedOncePerProcessWhateverTheVerdict)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll Common\\Other.dll");
    DamageCode(Scribo());
    TraceOn();
    const std::wstring other = Hall + L"\\Common\\Other.dll";
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2 lock \"" + Scribo() + L"\" check \"" +
                                Scribo() + L"\" CMain2 check \"" + other + L"\" morixpointer_t lock \"" +
                                other + L"\" check \"" + other + L"\" morixpointer_t");
    const std::vector<std::string> expected = {TrustMessagePrefix(L"CMain2", Scribo()) + "Click Cancel Btn",
                                               "Driver: check 1 = 1",
                                               "Driver: check 2 = 1",
                                               TrustMessagePrefix(L"morixpointer_t", other) +
                                                   "PE Md5 Matched",
                                               "Driver: check 3 = 1",
                                               "Driver: check 4 = 1",
                                               "Driver: done"};
    EXPECT_EQ(expected, outcome.Lines);
    EXPECT_EQ(std::vector<std::string>{TrustMessagePrefix(L"CMain2", Scribo()) + " MD5 match failed"},
              outcome.LogMessages);
    EXPECT_EQ(1u, outcome.Boxes.size());
}

TEST_F(TrustCheck, AMismatchIsLoggedAndPromptedAndTheAnswerDecides)
{
    struct Case
    {
        const char* Name;
        void (*Damage)(const std::wstring&);
        int Answer;
    } cases[] = {
        {"code changed, Cancel", DamageCode, IDCANCEL},
        {"entry point changed, Cancel", ChangeEntryPoint, IDCANCEL},
        {"code changed, OK", DamageCode, IDOK},
    };
    const std::wstring intact = Root / L"intact.dll";
    CopyFileTo(Scribo(), intact);
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    TraceOn();
    // One row: its ASSERTs end only this row.
    const auto mismatch = [&](const Case& c) {
        CopyFileTo(intact, Scribo());
        c.Damage(Scribo());
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2", c.Answer);
        const bool ok = c.Answer == IDOK;
        const std::vector<std::string> expected = {
            TrustMessagePrefix(L"CMain2", Scribo()) +
                (ok ? "Click OK Btn, Terminate Process and Open URL" : "Click Cancel Btn"),
            ok ? "Driver: check 1 = 0" : "Driver: check 1 = 1", "Driver: done"};
        EXPECT_EQ(expected, outcome.Lines);
        EXPECT_EQ(std::vector<std::string>{TrustMessagePrefix(L"CMain2", Scribo()) + " MD5 match failed"},
                  outcome.LogMessages);
        ASSERT_EQ(1u, outcome.Boxes.size());
        EXPECT_EQ(DamagedFilesCaption, outcome.Boxes[0].Caption);
        EXPECT_EQ(PromptBody, outcome.Boxes[0].Body);
        if (ok)
        {
            ASSERT_EQ(1u, outcome.Browser.size());
            EXPECT_EQ(L"\"iexplore\" " + std::wstring(RevuvIrez::HallHomePage), outcome.Browser[0]);
        }
        else
        {
            EXPECT_TRUE(outcome.Browser.empty());
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        mismatch(c);
    }
}

TEST_F(TrustCheck, OkEndsAProcessWhoseVersionResourceNamesItRevuvirez)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(Scribo());
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2", IDOK, Hall + L"\\RevuvIrezDriver.exe");
    EXPECT_EQ(0u, outcome.ExitCode);
    EXPECT_TRUE(outcome.Lines.empty()) << "the process went on after OK"; // no result line, no "done"
    EXPECT_EQ(1u, outcome.Boxes.size());
    ASSERT_EQ(1u, outcome.Browser.size());
    EXPECT_EQ(L"\"iexplore\" " + std::wstring(RevuvIrez::HallHomePage), outcome.Browser[0]);
}

TEST_F(TrustCheck, AFileThatIsNoPEImageFailsTheAnalysis)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    WriteText(Scribo(), "not a library");
    TraceOn();
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
    const std::string prefix = TrustMessagePrefix(L"CMain2", Scribo());
    EXPECT_EQ((std::vector<std::string>{prefix + " Analyze PE Failed", prefix + " MD5 match failed"}),
              outcome.LogMessages);
    EXPECT_EQ((std::vector<std::string>{prefix + "Analyze PE Failed", prefix + "Click Cancel Btn",
                                        "Driver: check 1 = 1", "Driver: done"}),
              outcome.Lines);
}

TEST_F(TrustCheck, AMissingHallManifestIsReportedOnceAndTheButtonAlwaysTraced)
{
    // No manifest anywhere above the driver; the debug INI is not read, yet the button is traced.
    const Outcome outcome =
        Run(L"check \"" + Scribo() + L"\" CMain2 check \"" + Scribo() + L"\" morixpointer_t");
    const std::string prefix = TrustMessagePrefix(L"CMain2", Scribo());
    EXPECT_EQ(std::vector<std::string>{prefix + " GetHallCheckInfo Failed"}, outcome.LogMessages);
    EXPECT_EQ((std::vector<std::string>{prefix + "Click Cancel Btn", "Driver: check 1 = 1",
                                        "Driver: check 2 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_EQ(1u, outcome.Boxes.size());
}

TEST_F(TrustCheck, TheHallRootIsTheFirstDirectoryUpwardWhoseManifestLoads)
{
    // The driver runs in Hall\Bin, whose manifest has the wrong tag; Hall's own is good. The settings
    // come from the root that was found, so tracing shows which one it is.
    CopyFileTo(Hall + L"\\TrustCheckDriver.exe", Hall + L"\\Bin\\TrustCheckDriver.exe");
    CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall + L"\\Bin\\Game.dll");
    Seal(Hall + L"\\Bin", L"NotTheHall", L"Game.dll");
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll Bin\\Game.dll");
    TraceOn();
    DamageCode(Hall + L"\\Bin\\Game.dll");
    const std::wstring game = Hall + L"\\Bin\\Game.dll";
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2 check \"" + game + L"\" CMain2",
                                IDCANCEL, Hall + L"\\Bin\\TrustCheckDriver.exe");
    EXPECT_EQ((std::vector<std::string>{TrustMessagePrefix(L"CMain2", Scribo()) + "PE Md5 Matched",
                                        "Driver: check 1 = 1",
                                        TrustMessagePrefix(L"CMain2", game) + "Click Cancel Btn",
                                        "Driver: check 2 = 1", "Driver: done"}),
              outcome.Lines);
}

// Writes dir\RevuvIrezSeal.dat listing the files (relative to dir) as they now are, with a record
// count one higher than the records it holds: a manifest whose body ends early.
void WriteManifestEndingEarly(const std::wstring& dir, const std::vector<std::wstring>& files)
{
    std::vector<RevuvIrez::ManifestRecord> records;
    for (const std::wstring& file : files)
        ManifestFixtures::AppendMeasuredRecord(dir + L"\\" + file, file, records);
    std::vector<uint8_t> body;
    ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", 1, records, body));
    const size_t countOffset = 2 + 2 * wcslen(L"RevuvIrez") + 4;
    ++body[countOffset];
    ManifestFixtures::WriteSealedBody(dir + L"\\RevuvIrezSeal.dat", body);
}

TEST_F(TrustCheck, AManifestEndingEarlyBelowTheRootKeepsItsCompleteRecords)
{
    // Hall\Bin's manifest ends early and so does not make Bin the root; its complete record stays in the
    // table beside the root's, so damage to a file of either is caught.
    CopyFileTo(Hall + L"\\TrustCheckDriver.exe", Hall + L"\\Bin\\TrustCheckDriver.exe");
    CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall + L"\\Bin\\Game.dll");
    WriteManifestEndingEarly(Hall + L"\\Bin", {L"Game.dll"});
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(Hall + L"\\Bin\\Game.dll");
    DamageCode(Scribo());
    const Outcome outcome =
        Run(L"check \"" + Hall + L"\\Bin\\Game.dll\" CMain2 check \"" + Scribo() + L"\" CMain2", IDCANCEL,
            Hall + L"\\Bin\\TrustCheckDriver.exe");
    EXPECT_EQ((std::vector<std::string>{TrustMessagePrefix(L"CMain2", Hall + L"\\Bin\\Game.dll") +
                                            " MD5 match failed",
                                        TrustMessagePrefix(L"CMain2", Scribo()) + " MD5 match failed"}),
              outcome.LogMessages);
    EXPECT_EQ(2u, outcome.Boxes.size());
}

TEST_F(TrustCheck, SwitchedOffOnlyByDisableOneOrDisableSignCheckOne)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(Scribo());
    TraceOn();
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"1"); // a game pass would be traced
    struct Case
    {
        const wchar_t* Disable;
        const wchar_t* DisableSignCheck;
        bool Closed;
    } cases[] = {{L"1", L"0", true}, {L"2", L"1", false}, {L"0", L"1", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("Disable=" + Narrow(c.Disable) + " DisableSignCheck=" + Narrow(c.DisableSignCheck));
        SetIni(AuxIni(), L"FileSignCheck", L"Disable", c.Disable);
        SetIni(DebugIni(), L"REVUVIREZ", L"DisableSignCheck", c.DisableSignCheck);
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
        const std::string prefix = TrustMessagePrefix(L"CMain2", Scribo());
        const std::vector<std::string> expected =
            c.Closed
                ? std::vector<std::string>{prefix + "Check Closed", "Driver: check 1 = 1", "Driver: done"}
                : std::vector<std::string>{prefix + "Enable Check Game Dir", prefix + "Click Cancel Btn",
                                           "Driver: check 1 = 1", "Driver: done"};
        EXPECT_EQ(expected, outcome.Lines);
        EXPECT_EQ(c.Closed ? 0u : 1u, outcome.Boxes.size());
    }
}

TEST_F(TrustCheck, TheLookupKeyCollapsesDoubledBackslashesAndDotSegments)
{
    Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
    TraceOn();
    const std::wstring spelled = Hall + L"\\\\COMMON\\.\\Scribo.DLL";
    const Outcome outcome = Run(L"check \"" + spelled + L"\" CMain2");
    ASSERT_EQ(3u, outcome.Lines.size());
    EXPECT_NE(std::string::npos, outcome.Lines[0].find("PE Md5 Matched")) << outcome.Lines[0];
}

// The game pass: games named by AuxClientData.ini, found through config.ini, each with its manifest.
class GamePass : public TrustCheck
{
protected:
    void SetUp() override
    {
        TrustCheck::SetUp();
        Games = Root / L"Games";
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", Hall + L"\\Chess\\Chess.dll");
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", Games + L"\\Cards\\Cards.dll");
        Seal(Hall, L"RevuvIrez", L"Common\\Scribo.dll");
        Seal(Hall + L"\\Chess", L"Chess", L"Chess.dll", Hall + L"\\Chess\\GameSeal.dat");
        Seal(Games + L"\\Cards", L"Cards", L"Cards.dll", Games + L"\\Cards\\GameSeal.dat");
        WriteText(Hall + L"\\config.ini", "[Games]\r\nConfPath=Chess\\\\Chess.ini\r\nConfPath=" +
                                              Narrow(Games) + "\\Cards\\Cards.ini\r\n");
        TraceOn();
        DamageCode(Hall + L"\\Chess\\Chess.dll");
        DamageCode(Games + L"\\Cards\\Cards.dll");
    }

    std::wstring ChecksOfBothGames() const
    {
        return L"check \"" + Hall + L"\\Chess\\Chess.dll\" CMain2 check \"" + Games +
               L"\\Cards\\Cards.dll\" CMain2";
    }

    std::wstring Games;
};

TEST_F(GamePass, LoadsTheManifestOfEachConfiguredGame)
{
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"2");
    SetIni(AuxIni(), L"FileSignCheck", L"Game0", L"CHESS"); // matched in any case, tag compared as written
    SetIni(AuxIni(), L"FileSignCheck", L"Game1", L"Cards");
    const Outcome outcome = Run(ChecksOfBothGames());
    // Both damaged game libraries are caught, so both game manifests were loaded.
    EXPECT_EQ(2u, outcome.Boxes.size());
    ASSERT_EQ(2u, outcome.LogMessages.size());
    EXPECT_NE(std::string::npos, outcome.LogMessages[0].find("Chess.dll;  MD5 match failed"));
    EXPECT_NE(std::string::npos, outcome.LogMessages[1].find("Cards.dll;  MD5 match failed"));
    EXPECT_NE(std::string::npos, outcome.Lines[0].find("Enable Check Game Dir"));
}

TEST_F(GamePass, ANegativeGameNumReadsNoGame)
{
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"-1");
    SetIni(AuxIni(), L"FileSignCheck", L"Game0", L"Chess");
    const Outcome outcome = Run(ChecksOfBothGames());
    const std::string prefix = TrustMessagePrefix(L"CMain2", Hall + L"\\Chess\\Chess.dll");
    EXPECT_EQ((std::vector<std::string>{prefix + "Enable Check Game Dir", "Driver: check 1 = 1",
                                        "Driver: check 2 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_TRUE(outcome.Boxes.empty());
}

TEST_F(GamePass, FailingGameManifestsGiveOneLineEachThenOneReport)
{
    WriteText(Hall + L"\\Chess\\GameSeal.dat", "damaged");
    MakeDirs(Hall + L"\\Poker"); // listed in config.ini, without a manifest
    WriteText(Hall + L"\\config.ini", ReadText(Hall + L"\\config.ini") + "ConfPath=Poker\\p.ini\r\n");
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"5");
    SetIni(AuxIni(), L"FileSignCheck", L"Game0", L"Chess");
    SetIni(AuxIni(), L"FileSignCheck", L"Game1", L"Poker");
    SetIni(AuxIni(), L"FileSignCheck", L"Game2", L"Darts"); // not in config.ini: skipped silently
    SetIni(AuxIni(), L"FileSignCheck", L"Game3", L"Cards");
    SetIni(AuxIni(), L"FileSignCheck", L"Game4",
           L"cards"); // the same manifest again: its tag matches in any case
    const std::wstring chess = Hall + L"\\Chess\\Chess.dll";
    const Outcome outcome = Run(L"check \"" + chess + L"\" CMain2");
    const std::string prefix = TrustMessagePrefix(L"CMain2", chess);
    EXPECT_EQ((std::vector<std::string>{prefix + "Enable Check Game Dir",
                                        "CheckFileTrust: Load Game File Chess Failed\n",
                                        "CheckFileTrust: Load Game File Poker Failed\n",
                                        prefix + "Click Cancel Btn", "Driver: check 1 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_EQ(std::vector<std::string>{prefix + " GetGameCheckInfo Failed"}, outcome.LogMessages);
    EXPECT_EQ(1u, outcome.Boxes.size());
}

} // namespace
