// The trust check in fresh driver processes against halls sealed with the real sealing tool.
#include "HomePage.h"
#include "TestHarness.h"
#include "ManifestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

const std::wstring PromptCaption = L"Zelto游戏大厅文件破损";
const std::wstring PromptBody = L"Zelto游戏大厅文件已经破损，可能无法正常进行游戏。点击确定，退出并重新下载安"
                                L"装Zelto游戏大厅；点击取消，继续使用。";

class TrustCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hall = m_root / L"Hall";
        CopyFileTo(ExeDir() + L"\\TrustCheckDriver.exe", m_hall + L"\\TrustCheckDriver.exe");
        CopyFileTo(ExeDir() + L"\\TrustCheckDriverNamedRevuvirez.exe", m_hall + L"\\RevuvIrezDriver.exe");
        CopyFileTo(ExeDir() + L"\\iexplore.exe", m_hall + L"\\iexplore.exe");
        CopyFileTo(ExeDir() + L"\\fabrik2.dll", Scribo());
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_hall + L"\\Common\\Other.dll");
        MakeDirs(m_root / L"AppData\\Brannick\\RevuvIrez");
    }

    std::wstring Scribo() const { return m_hall + L"\\Common\\Scribo.dll"; }
    std::wstring DebugIni() const { return m_hall + L"\\config\\Original\\RevuvIrezDebug.ini"; }
    std::wstring AuxIni() const { return m_hall + L"\\config\\Dynamic\\AuxClientData.ini"; }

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
            program = m_hall + L"\\TrustCheckDriver.exe";
        DeleteFileW(LogPath().c_str());
        DeleteFileW((m_root / L"iexplore.log").c_str());
        ProcessOptions options;
        options.Arguments = commands;
        options.Environment[L"AppData"] = m_root / L"AppData";
        options.Environment[L"REVUVIREZ_IEXPLORE_LOG"] = m_root / L"iexplore.log";

        Outcome outcome;
        DWORD processId = 0;
        {
            BoxAnswerer answerer(PromptCaption, answer);
            outcome.ExitCode = RunToEnd(program, options, &processId);
            outcome.Boxes = answerer.Boxes();
        }
        m_capture.Sync();
        outcome.Lines = m_capture.Lines(processId);
        outcome.LogMessages = LogMessages(program);
        for (int i = 0; i < 100 && !FileExists(m_root / L"iexplore.log") && answer == IDOK; ++i)
            Sleep(20); // the browser is started asynchronously
        outcome.Browser = ReadJournal(m_root / L"iexplore.log");
        return outcome;
    }

    std::wstring LogPath() const { return m_root / L"AppData\\Brannick\\RevuvIrez\\FileTrust.log"; }

    // The messages of the trust log, after checking each line's "<executable> <local time> " head.
    std::vector<std::string> LogMessages(const std::wstring& program)
    {
        std::vector<std::string> messages;
        const std::string text = ReadText(LogPath());
        const std::string head = Narrow(program) + " ";
        const std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
        size_t start = 0;
        while (start < text.size())
        {
            const size_t end = text.find("\r\n", start);
            EXPECT_NE(std::string::npos, end) << "a trust-log line without CR LF";
            const std::string line = text.substr(start, end - start);
            start = end == std::string::npos ? text.size() : end + 2;
            EXPECT_EQ(0u, line.rfind(head, 0)) << line;
            EXPECT_TRUE(line.size() >= head.size() + 20 &&
                        std::regex_match(line.substr(head.size(), 20), time))
                << line;
            messages.push_back(line.size() > head.size() + 20 ? line.substr(head.size() + 20) : "");
        }
        return messages;
    }

    static std::string Prefix(const std::wstring& tag, const std::wstring& path)
    {
        return "CheckFileTrust: {" + Narrow(tag) + "} " + Narrow(path) + "; ";
    }

    DebugCapture m_capture;
    TempDir m_root;
    std::wstring m_hall;
};

TEST_F(TrustCheck, AnIntactListedFilePassesAndIsTracedOnlyForScriboDebuggerOne)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll Common\\Other.dll");
    for (const wchar_t* setting : {L"0", L"1", L"2"})
    {
        SetIni(DebugIni(), L"REVUVIREZ", L"ScriboDebugger", setting);
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
        std::vector<std::string> expected = {"Driver: check 1 = 1", "Driver: done"};
        if (std::wstring(setting) == L"1")
            expected.insert(expected.begin(), Prefix(L"CMain2", Scribo()) + "PE Md5 Matched");
        EXPECT_EQ(expected, outcome.Lines) << Narrow(setting);
        EXPECT_TRUE(outcome.LogMessages.empty());
        EXPECT_TRUE(outcome.Boxes.empty());
    }
}

TEST_F(TrustCheck, AnUnlistedFileOrAMissingArgumentCostsNothing)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Other.dll");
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
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll Common\\Other.dll");
    DamageCode(Scribo());
    TraceOn();
    const std::wstring other = m_hall + L"\\Common\\Other.dll";
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2 lock \"" + Scribo() + L"\" check \"" +
                                Scribo() + L"\" CMain2 check \"" + other + L"\" morixpointer_t lock \"" +
                                other + L"\" check \"" + other + L"\" morixpointer_t");
    const std::vector<std::string> expected = {Prefix(L"CMain2", Scribo()) + "Click Cancel Btn",
                                               "Driver: check 1 = 1",
                                               "Driver: check 2 = 1",
                                               Prefix(L"morixpointer_t", other) + "PE Md5 Matched",
                                               "Driver: check 3 = 1",
                                               "Driver: check 4 = 1",
                                               "Driver: done"};
    EXPECT_EQ(expected, outcome.Lines);
    EXPECT_EQ(std::vector<std::string>{Prefix(L"CMain2", Scribo()) + " MD5 match failed"},
              outcome.LogMessages);
    EXPECT_EQ(1u, outcome.Boxes.size());
}

TEST_F(TrustCheck, AMismatchIsLoggedAndPromptedAndTheAnswerDecides)
{
    struct Case
    {
        const char* name;
        void (*damage)(const std::wstring&);
        int answer;
    } cases[] = {
        {"code changed, Cancel", DamageCode, IDCANCEL},
        {"entry point changed, Cancel", ChangeEntryPoint, IDCANCEL},
        {"code changed, OK", DamageCode, IDOK},
    };
    const std::wstring intact = m_root / L"intact.dll";
    CopyFileTo(Scribo(), intact);
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    TraceOn();
    for (const Case& c : cases)
    {
        CopyFileTo(intact, Scribo());
        c.damage(Scribo());
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2", c.answer);
        const bool ok = c.answer == IDOK;
        const std::vector<std::string> expected = {
            Prefix(L"CMain2", Scribo()) +
                (ok ? "Click OK Btn, Terminate Process and Open URL" : "Click Cancel Btn"),
            ok ? "Driver: check 1 = 0" : "Driver: check 1 = 1", "Driver: done"};
        EXPECT_EQ(expected, outcome.Lines) << c.name;
        EXPECT_EQ(std::vector<std::string>{Prefix(L"CMain2", Scribo()) + " MD5 match failed"},
                  outcome.LogMessages)
            << c.name;
        ASSERT_EQ(1u, outcome.Boxes.size()) << c.name;
        EXPECT_EQ(PromptCaption, outcome.Boxes[0].Caption);
        EXPECT_EQ(PromptBody, outcome.Boxes[0].Body);
        if (ok)
        {
            ASSERT_EQ(1u, outcome.Browser.size()) << c.name;
            EXPECT_EQ(L"\"iexplore\" " + std::wstring(RevuvIrez::HallHomePage), outcome.Browser[0]);
        }
        else
        {
            EXPECT_TRUE(outcome.Browser.empty()) << c.name;
        }
    }
}

TEST_F(TrustCheck, OkEndsAProcessWhoseVersionResourceNamesItRevuvirez)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(Scribo());
    const Outcome outcome =
        Run(L"check \"" + Scribo() + L"\" CMain2", IDOK, m_hall + L"\\RevuvIrezDriver.exe");
    EXPECT_EQ(0u, outcome.ExitCode);
    EXPECT_TRUE(outcome.Lines.empty()) << "the process went on after OK"; // no result line, no "done"
    EXPECT_EQ(1u, outcome.Boxes.size());
    ASSERT_EQ(1u, outcome.Browser.size());
    EXPECT_EQ(L"\"iexplore\" " + std::wstring(RevuvIrez::HallHomePage), outcome.Browser[0]);
}

TEST_F(TrustCheck, AFileThatIsNoPEImageFailsTheAnalysis)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    WriteText(Scribo(), "not a library");
    TraceOn();
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
    const std::string prefix = Prefix(L"CMain2", Scribo());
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
    const std::string prefix = Prefix(L"CMain2", Scribo());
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
    CopyFileTo(m_hall + L"\\TrustCheckDriver.exe", m_hall + L"\\Bin\\TrustCheckDriver.exe");
    CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_hall + L"\\Bin\\Game.dll");
    Seal(m_hall + L"\\Bin", L"NotTheHall", L"Game.dll");
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll Bin\\Game.dll");
    TraceOn();
    DamageCode(m_hall + L"\\Bin\\Game.dll");
    const std::wstring game = m_hall + L"\\Bin\\Game.dll";
    const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2 check \"" + game + L"\" CMain2",
                                IDCANCEL, m_hall + L"\\Bin\\TrustCheckDriver.exe");
    EXPECT_EQ((std::vector<std::string>{Prefix(L"CMain2", Scribo()) + "PE Md5 Matched", "Driver: check 1 = 1",
                                        Prefix(L"CMain2", game) + "Click Cancel Btn", "Driver: check 2 = 1",
                                        "Driver: done"}),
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
    CopyFileTo(m_hall + L"\\TrustCheckDriver.exe", m_hall + L"\\Bin\\TrustCheckDriver.exe");
    CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_hall + L"\\Bin\\Game.dll");
    WriteManifestEndingEarly(m_hall + L"\\Bin", {L"Game.dll"});
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(m_hall + L"\\Bin\\Game.dll");
    DamageCode(Scribo());
    const Outcome outcome =
        Run(L"check \"" + m_hall + L"\\Bin\\Game.dll\" CMain2 check \"" + Scribo() + L"\" CMain2", IDCANCEL,
            m_hall + L"\\Bin\\TrustCheckDriver.exe");
    EXPECT_EQ((std::vector<std::string>{Prefix(L"CMain2", m_hall + L"\\Bin\\Game.dll") + " MD5 match failed",
                                        Prefix(L"CMain2", Scribo()) + " MD5 match failed"}),
              outcome.LogMessages);
    EXPECT_EQ(2u, outcome.Boxes.size());
}

TEST_F(TrustCheck, SwitchedOffOnlyByDisableOneOrDisableSignCheckOne)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    DamageCode(Scribo());
    TraceOn();
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"1"); // a game pass would be traced
    struct Case
    {
        const wchar_t* disable;
        const wchar_t* disableSignCheck;
        bool closed;
    } cases[] = {{L"1", L"0", true}, {L"2", L"1", false}, {L"0", L"1", true}};
    for (const Case& c : cases)
    {
        SetIni(AuxIni(), L"FileSignCheck", L"Disable", c.disable);
        SetIni(DebugIni(), L"REVUVIREZ", L"DisableSignCheck", c.disableSignCheck);
        const Outcome outcome = Run(L"check \"" + Scribo() + L"\" CMain2");
        const std::string prefix = Prefix(L"CMain2", Scribo());
        const std::vector<std::string> expected =
            c.closed
                ? std::vector<std::string>{prefix + "Check Closed", "Driver: check 1 = 1", "Driver: done"}
                : std::vector<std::string>{prefix + "Enable Check Game Dir", prefix + "Click Cancel Btn",
                                           "Driver: check 1 = 1", "Driver: done"};
        EXPECT_EQ(expected, outcome.Lines) << Narrow(c.disable) << "/" << Narrow(c.disableSignCheck);
        EXPECT_EQ(c.closed ? 0u : 1u, outcome.Boxes.size());
    }
}

TEST_F(TrustCheck, TheLookupKeyCollapsesDoubledBackslashesAndDotSegments)
{
    Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
    TraceOn();
    const std::wstring spelled = m_hall + L"\\\\COMMON\\.\\Scribo.DLL";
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
        m_games = m_root / L"Games";
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_hall + L"\\Chess\\Chess.dll");
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_games + L"\\Cards\\Cards.dll");
        Seal(m_hall, L"RevuvIrez", L"Common\\Scribo.dll");
        Seal(m_hall + L"\\Chess", L"Chess", L"Chess.dll", m_hall + L"\\Chess\\GameSeal.dat");
        Seal(m_games + L"\\Cards", L"Cards", L"Cards.dll", m_games + L"\\Cards\\GameSeal.dat");
        WriteText(m_hall + L"\\config.ini", "[Games]\r\nConfPath=Chess\\\\Chess.ini\r\nConfPath=" +
                                                Narrow(m_games) + "\\Cards\\Cards.ini\r\n");
        TraceOn();
        DamageCode(m_hall + L"\\Chess\\Chess.dll");
        DamageCode(m_games + L"\\Cards\\Cards.dll");
    }

    std::wstring ChecksOfBothGames() const
    {
        return L"check \"" + m_hall + L"\\Chess\\Chess.dll\" CMain2 check \"" + m_games +
               L"\\Cards\\Cards.dll\" CMain2";
    }

    std::wstring m_games;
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
    const std::string prefix = Prefix(L"CMain2", m_hall + L"\\Chess\\Chess.dll");
    EXPECT_EQ((std::vector<std::string>{prefix + "Enable Check Game Dir", "Driver: check 1 = 1",
                                        "Driver: check 2 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_TRUE(outcome.Boxes.empty());
}

TEST_F(GamePass, FailingGameManifestsGiveOneLineEachThenOneReport)
{
    WriteText(m_hall + L"\\Chess\\GameSeal.dat", "damaged");
    MakeDirs(m_hall + L"\\Poker"); // listed in config.ini, without a manifest
    WriteText(m_hall + L"\\config.ini", ReadText(m_hall + L"\\config.ini") + "ConfPath=Poker\\p.ini\r\n");
    SetIni(AuxIni(), L"FileSignCheck", L"GameNum", L"5");
    SetIni(AuxIni(), L"FileSignCheck", L"Game0", L"Chess");
    SetIni(AuxIni(), L"FileSignCheck", L"Game1", L"Poker");
    SetIni(AuxIni(), L"FileSignCheck", L"Game2", L"Darts"); // not in config.ini: skipped silently
    SetIni(AuxIni(), L"FileSignCheck", L"Game3", L"Cards");
    SetIni(AuxIni(), L"FileSignCheck", L"Game4",
           L"cards"); // the same manifest again: its tag matches in any case
    const std::wstring chess = m_hall + L"\\Chess\\Chess.dll";
    const Outcome outcome = Run(L"check \"" + chess + L"\" CMain2");
    const std::string prefix = Prefix(L"CMain2", chess);
    EXPECT_EQ((std::vector<std::string>{prefix + "Enable Check Game Dir",
                                        "CheckFileTrust: Load Game File Chess Failed\n",
                                        "CheckFileTrust: Load Game File Poker Failed\n",
                                        prefix + "Click Cancel Btn", "Driver: check 1 = 1", "Driver: done"}),
              outcome.Lines);
    EXPECT_EQ(std::vector<std::string>{prefix + " GetGameCheckInfo Failed"}, outcome.LogMessages);
    EXPECT_EQ(1u, outcome.Boxes.size());
}

} // namespace
