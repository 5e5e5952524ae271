// Manifests that look protected but are not, with the real tool and the real host on real halls: paths
// that Windows opens under another name than they are typed, the two libraries the host checks left
// out of the hall's manifests, a trust check that the settings switch off, and the thousand-library hall.
#include "LibraryHall.h"
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

// The staged hall's libraries, the ones its RevuvIrezSeal.dat lists.
const wchar_t* const HallLibraries = L"Common\\Scribo.dll MorixFact.dll fabrik2.dll Kickoff.dll";

class SealHostLibrariesTest : public ::testing::Test
{
protected:
    SealHostLibrariesTest() { Hall.ResealBeforeRun = false; }

    SealRun Create(const std::wstring& arguments)
    {
        return Tool.Run(L"create --hall " + Quoted(Hall.Dir()) + L" " + arguments);
    }

    // Puts back the staged hall's Morix.ini and the two libraries it names, so that each row of a table
    // starts from the installed hall; then writes morixIni over Morix.ini unless it is empty.
    void RestoreHostLibraries(const std::string& morixIni)
    {
        WriteBytes(Hall / L"Morix.ini", StagedMorixIni);
        if (!morixIni.empty())
            WriteText(Hall / L"Morix.ini", morixIni);
        WriteBytes(Hall / L"Common\\Scribo.dll", StagedScribo);
        WriteBytes(Hall / L"MorixFact.dll", StagedMorixFact);
    }

    InstalledHall Hall;
    SealTool Tool;
    const std::vector<unsigned char> StagedMorixIni = ReadBytes(Hall / L"Morix.ini");
    const std::vector<unsigned char> StagedScribo = ReadBytes(Hall / L"Common\\Scribo.dll");
    const std::vector<unsigned char> StagedMorixFact = ReadBytes(Hall / L"MorixFact.dll");
};

// Each spelling opens Common\Scribo.dll. Sealed under it, the record must be the one the host looks up:
// once the library is damaged, the host's check of it finds the record and prompts.
TEST_F(SealHostLibrariesTest, EverySpellingWindowsOpensIsStoredAsTheNameTheHostLooksUp)
{
    const std::wstring spellings[] = {
        L"\"Common\\Scribo.dll \"", L"Common\\Scribo.dll.",         L"\"Common\\Scribo.dll . .\"",
        L"common\\SCRIBO.DLL",      L"Common/Scribo.dll",           L"Common\\\\Scribo.dll",
        L"Common\\.\\Scribo.dll",   L"Bin\\..\\Common\\Scribo.dll",
    };
    const std::vector<unsigned char> intact = ReadBytes(Hall / L"Common\\Scribo.dll");
    for (const std::wstring& spelling : spellings)
    {
        SCOPED_TRACE(Narrow(spelling));
        WriteBytes(Hall / L"Common\\Scribo.dll", intact);
        const SealRun created = Tool.Run(L"create --dir " + Quoted(Hall.Dir()) + L" --tag RevuvIrez " +
                                         L"MorixFact.dll fabrik2.dll Kickoff.dll " + spelling);
        ASSERT_EQ(0u, created.ExitCode) << created.Err;
        const Lines paths = DumpedPaths(Tool, Hall / L"RevuvIrezSeal.dat");
        ASSERT_EQ(4u, paths.size());
        EXPECT_EQ("Common\\Scribo.dll", paths.back());

        const SealRun verified =
            Tool.Run(L"verify --hall " + Quoted(Hall.Dir()) + L" --exclude *.exe --strict");
        EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
        EXPECT_TRUE(HasLine(verified.Out, "RevuvIrez: OK Common\\Scribo.dll <host library>"));
        for (const std::string& line : verified.Out)
            EXPECT_FALSE(Contains(line, "UNLISTED")) << line;

        DamageCode(Hall / L"Common\\Scribo.dll");
        DeleteIfPresent(Hall.TrustLogPath());
        MakeDirs(Hall.TrustLogDir()); // the host writes its log only into a folder that is there
        const InstalledHall::Result run = Hall.Run();
        EXPECT_EQ(1u, run.Prompts.size()) << "the host found no record of the damaged library";
        EXPECT_TRUE(Contains(ReadText(Hall.TrustLogPath()), "MD5 match failed"));
    }
}

TEST_F(SealHostLibrariesTest, OneFileGivenUnderTwoSpellingsIsGivenTwiceAndAPathOutsideIsRefused)
{
    const struct
    {
        const char* Name;
        std::wstring Paths;
        const char* Message;
    } cases[] = {
        {"a trailing blank", L"Common\\Scribo.dll \"Common\\Scribo.dll \"", "given twice"},
        {"a trailing dot", L"Common\\Scribo.dll. Common\\Scribo.dll", "given twice"},
        {"a dot part", L"Common\\Scribo.dll Common\\.\\Scribo.dll", "given twice"},
        {"a doubled separator", L"Common\\\\Scribo.dll Common/Scribo.dll", "given twice"},
        {"through another folder", L"Bin\\..\\Common\\Scribo.dll Common\\Scribo.dll", "given twice"},
        {"out and back in",
         L"Common\\Scribo.dll ..\\" + Hall.Dir().substr(Hall.Dir().rfind(L'\\') + 1) +
             L"\\Common\\Scribo.dll",
         "given twice"},
        {"out of the folder", L"Common\\..\\..\\Scribo.dll", "not a path of a file below"},
        {"the folder itself", L"Common\\..", "not a path of a file below"},
        {"a wildcard", L"Common\\Scrib?.dll", "no file name holds"},
        {"a stream", L"Common\\Scribo.dll:code", "not a path of a file below"},
    };
    const std::vector<unsigned char> before = ReadBytes(Hall / L"RevuvIrezSeal.dat");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun created =
            Tool.Run(L"create --dir " + Quoted(Hall.Dir()) + L" --tag RevuvIrez " + c.Paths);
        EXPECT_EQ(2u, created.ExitCode);
        EXPECT_TRUE(Contains(created.Err, c.Message)) << created.Err;
        EXPECT_EQ(before, ReadBytes(Hall / L"RevuvIrezSeal.dat"));
    }
    // The message names the file both spellings open.
    const SealRun twice = Tool.Run(L"create --dir " + Quoted(Hall.Dir()) +
                                   L" --tag RevuvIrez Common\\Scribo.dll \"common\\scribo.dll \"");
    EXPECT_TRUE(Contains(twice.Err, "it names Common\\Scribo.dll, as \"Common\\Scribo.dll\" does"))
        << twice.Err;
}

// create --hall seals the two libraries the host checks, or stops; each reason a hall can leave one out.
TEST_F(SealHostLibrariesTest, CreateHallThatLeavesOutALibraryTheHostChecksWritesNothing)
{
    TempDir outside;
    CopyFileTo(Hall / L"MorixFact.dll", outside / L"MorixFact.dll");
    const struct
    {
        const char* Name;
        std::string MorixIni;        // empty: the staged hall's own
        std::wstring ResourceOnlyAt; // a library of the hall replaced by one without a code section
        std::wstring Arguments;
        std::wstring LeftOut; // the library named, relative to the hall; empty when the run succeeds
        const char* Reason;
    } cases[] = {
        {"every file excluded", "", L"", L"--exclude **", L"Common\\Scribo.dll", "no manifest lists it"},
        {"the log library excluded", "", L"", L"--exclude Common", L"Common\\Scribo.dll",
         "no manifest lists it"},
        {"the framework library excluded", "", L"", L"--exclude MorixFact.dll", L"MorixFact.dll",
         "no manifest lists it"},
        {"the library Morix.ini names, completed with .dll",
         "[361]\r\nDLL=Frame\\Fact\r\nNotUseDefaultDllPath=1\r\n", L"", L"--exclude Frame",
         L"Frame\\Fact.dll", "no manifest lists it"},
        {"a redirect", "[Redirect]\r\nPath=Frame\\Frame.ini\r\n", L"", L"--exclude Fact.dll",
         L"Frame\\Fact.dll", "no manifest lists it"},
        {"a library without a code section", "", L"Common\\Scribo.dll", L"", L"Common\\Scribo.dll",
         "no code section"},
        {"outside the hall", "[361]\r\nDLL=" + Narrow(outside / L"MorixFact.dll") + "\r\n", L"", L"",
         outside / L"MorixFact.dll", "outside the hall"},
        {"all sealed", "", L"", L"--exclude Nothing", L"", ""},
        {"Morix.ini names no library", "[361]\r\n", L"", L"--exclude MorixFact.dll", L"", ""},
    };
    // A run that is allowed through writes its patterns into the hall's policy file: each row starts
    // from the staged hall's policy again.
    const bool hadPolicy = FileExists(Hall / L"RevuvIrezSeal.ini");
    const std::vector<unsigned char> policy =
        hadPolicy ? ReadBytes(Hall / L"RevuvIrezSeal.ini") : std::vector<unsigned char>();
    CopyFileTo(Hall / L"MorixFact.dll", Hall / L"Frame\\Fact.dll");
    WriteText(Hall / L"Frame\\Frame.ini", "[361]\r\nDLL=Fact\r\nNotUseDefaultDllPath=1\r\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        RestoreHostLibraries(c.MorixIni);
        if (!c.ResourceOnlyAt.empty())
            CopyFileTo(ResourceOnly(), Hall / c.ResourceOnlyAt);
        DeleteIfPresent(Hall / L"RevuvIrezSeal.dat");
        DeleteIfPresent(Hall / L"RevuvIrezSeal.ini");
        if (hadPolicy)
            WriteBytes(Hall / L"RevuvIrezSeal.ini", policy);

        const SealRun refused = Create(c.Arguments);
        if (c.LeftOut.empty())
        {
            EXPECT_EQ(0u, refused.ExitCode) << refused.Err;
            EXPECT_FALSE(Contains(refused.Err, "the host checks")) << refused.Err;
            continue;
        }
        const std::wstring named = c.LeftOut.find(L':') != std::wstring::npos ? c.LeftOut : Hall / c.LeftOut;
        EXPECT_EQ(1u, refused.ExitCode);
        EXPECT_EQ(1u,
                  Occurrences(refused.Err, "the host checks " + Narrow(named) + " before it loads it, but"))
            << refused.Err;
        EXPECT_TRUE(Contains(refused.Err, c.Reason)) << refused.Err;
        EXPECT_TRUE(Contains(refused.Err, "nothing was written")) << refused.Err;
        EXPECT_FALSE(FileExists(Hall / L"RevuvIrezSeal.dat"));

        const SealRun allowed = Create(c.Arguments + L" --allow-unsealed-host-library");
        EXPECT_EQ(0u, allowed.ExitCode) << allowed.Err;
        // Named once: the library is one, however the manifests are planned.
        EXPECT_EQ(1u, Occurrences(allowed.Err, "warning: the host checks " + Narrow(named))) << allowed.Err;
        EXPECT_TRUE(FileExists(Hall / L"RevuvIrezSeal.dat"));
    }
    // Every form of create that writes the hall manifest holds the host's libraries as create --hall
    // does, and takes the same allowance.
    RestoreHostLibraries("");
    const SealRun byName = Tool.Run(L"create --dir " + Quoted(Hall.Dir()) +
                                    L" --tag RevuvIrez --allow-unsealed-host-library Kickoff.dll");
    EXPECT_EQ(0u, byName.ExitCode) << byName.Err;
    EXPECT_EQ(2u, Occurrences(byName.Err, "warning: the host checks ")) << byName.Err;
}

// verify --hall marks the host's two libraries, and one that no manifest lists is a failure: the host
// checks it, finds no record, and says nothing of a damaged copy.
TEST_F(SealHostLibrariesTest, VerifyHallMarksTheHostLibrariesAndAnUnlistedOneFails)
{
    ASSERT_EQ(0u, Tool.Run(L"create --dir " + Quoted(Hall.Dir()) +
                           L" --tag RevuvIrez fabrik2.dll Kickoff.dll " + L"MorixFact.dll Common\\Scribo.dll")
                      .ExitCode);
    SealRun verified = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()));
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((Lines{"RevuvIrez: OK fabrik2.dll", "RevuvIrez: OK Kickoff.dll",
                     "RevuvIrez: OK MorixFact.dll <host library>",
                     "RevuvIrez: OK Common\\Scribo.dll <host library>"}),
              Lines(verified.Out.begin(), verified.Out.begin() + 4));

    ASSERT_EQ(
        0u, Tool.Run(L"create --dir " + Quoted(Hall.Dir()) +
                     L" --tag RevuvIrez fabrik2.dll Kickoff.dll MorixFact.dll --allow-unsealed-host-library")
                .ExitCode);
    verified = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()));
    EXPECT_EQ(1u, verified.ExitCode) << "an unlisted host library is a failure, not a warning";
    EXPECT_TRUE(HasLine(verified.Out, "RevuvIrez: UNLISTED Common\\Scribo.dll <host library>"));
    verified = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()) + L" --exclude *.exe --format json");
    EXPECT_EQ(1u, verified.ExitCode);
    bool unlisted = false;
    for (const std::string& line : verified.Out)
    {
        const auto fields = ParseJsonLine(line);
        if (fields.count("path") == 0)
            continue;
        const bool host = fields.at("path") == L"MorixFact.dll" || fields.at("path") == L"Common\\Scribo.dll";
        EXPECT_EQ(host, Contains(line, ",\"host\":true")) << line;
        unlisted = unlisted || (host && fields.at("status") == L"UNLISTED");
    }
    EXPECT_TRUE(unlisted);
    EXPECT_TRUE(Contains(verified.Out.back(), "\"warnings\":0,\"failures\":1,")) << verified.Out.back();
}

// A library the host checks that no record can protect is no omission on purpose, as other such files
// are: the host checks it and finds no record. verify --hall names it UNLISTED, a failure, with the reason,
// wherever it lies, while another file without a code section stays UNPROTECTABLE.
TEST_F(SealHostLibrariesTest, AHostLibraryThatNoRecordCanProtectIsUnlistedAndFails)
{
    const struct
    {
        const char* Name;
        std::string MorixIni;   // empty: the staged hall's own
        const wchar_t* Fixture; // the test library put where the host library is
        std::wstring At;        // the host library, relative to the hall
        std::string Line;       // verify's line for it
        const char* Reason;     // how its detail begins
    } cases[] = {
        {"the log library without a code section", "", L"ResourceOnly.dll", L"Common\\Scribo.dll",
         "RevuvIrez: UNLISTED Common\\Scribo.dll <host library>",
         "no code section that the host's analyzer finds"},
        {"the framework library, 64-bit", "", L"Wide64.dll", L"MorixFact.dll",
         "RevuvIrez: UNLISTED MorixFact.dll <host library>", "a 64-bit PE32+ file"},
        {"the framework library in a game's folder",
         "[361]\r\nDLL=Chess\\Fact.dll\r\nNotUseDefaultDllPath=1\r\n", L"ResourceOnly.dll",
         L"Chess\\Fact.dll", "Chess: UNLISTED Fact.dll <host library>",
         "no code section that the host's analyzer finds"},
    };
    // Not a library the host checks: left out on purpose, and fine.
    CopyFileTo(ResourceOnly(), Hall / L"Lang\\Strings.dll");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        RestoreHostLibraries(c.MorixIni);
        DeleteIfPresent(Hall / L"Chess\\Fact.dll");
        CopyFileTo(ExeDir() + L"\\" + c.Fixture, Hall / c.At);
        ASSERT_EQ(0u, Create(L"--allow-unsealed-host-library").ExitCode);

        const SealRun text = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()));
        EXPECT_EQ(1u, text.ExitCode) << text.Err;
        EXPECT_TRUE(HasLine(text.Out, c.Line)) << text.Err;
        EXPECT_TRUE(HasLine(text.Out, "RevuvIrez: UNPROTECTABLE Lang\\Strings.dll"));
        EXPECT_TRUE(Contains(text.Err, "RevuvIrezSeal: " + Narrow(Hall / c.At) + ": " + c.Reason))
            << text.Err;

        const SealRun json = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()) + L" --format json");
        EXPECT_EQ(1u, json.ExitCode);
        size_t hostLines = 0;
        for (const std::string& line : json.Out)
        {
            const auto fields = ParseJsonLine(line);
            if (fields.count("file") == 0 || fields.at("file") != Hall / c.At)
                continue;
            ++hostLines;
            EXPECT_EQ(L"UNLISTED", fields.at("status"));
            EXPECT_EQ(L"true", fields.at("host"));
            EXPECT_EQ(0u, Narrow(fields.at("detail")).find(c.Reason)) << line;
        }
        EXPECT_EQ(1u, hostLines);
        EXPECT_TRUE(Contains(json.Out.back(), "\"warnings\":0,\"failures\":1,")) << json.Out.back();
    }
}

TEST_F(SealHostLibrariesTest, ASwitchedOffCheckIsALineOfItsOwnThatStrictCounts)
{
    ASSERT_EQ(
        0u, Tool.Run(L"create --dir " + Quoted(Hall.Dir()) + L" --tag RevuvIrez " + HallLibraries).ExitCode);
    const std::wstring aux = Hall / L"config\\Dynamic\\AuxClientData.ini";
    const std::wstring debug = Hall / L"config\\Original\\RevuvIrezDebug.ini";
    const struct
    {
        const char* Name;
        std::string Aux;
        std::string Debug;
        std::wstring SwitchedOffBy; // empty: the check runs
    } cases[] = {
        {"Disable=1", "Disable=1\r\n", "", aux},
        {"DisableSignCheck=1", "", "[REVUVIREZ]\r\nDisableSignCheck=1\r\n", debug},
        {"both", "Disable=1\r\n", "[REVUVIREZ]\r\nDisableSignCheck=1\r\n", aux},
        // The debug switch counts only while Disable is 0.
        {"Disable=2 hides the debug switch", "Disable=2\r\n", "[REVUVIREZ]\r\nDisableSignCheck=1\r\n", L""},
        {"neither", "Disable=0\r\n", "[REVUVIREZ]\r\nDisableSignCheck=0\r\n", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        DeleteIfPresent(debug);
        WriteText(aux, "[FileSignCheck]\r\n" + c.Aux + "GameNum=1\r\nGame0=Chess\r\n");
        if (!c.Debug.empty())
            WriteText(debug, c.Debug);
        const bool off = !c.SwitchedOffBy.empty();

        const SealRun text = Tool.Run(L"verify --hall " + Quoted(Hall.Dir()));
        EXPECT_EQ(0u, text.ExitCode) << text.Err;
        ASSERT_FALSE(text.Out.empty());
        EXPECT_EQ(off, text.Out.front() == "RevuvIrez: CHECK-OFF " + Narrow(c.SwitchedOffBy))
            << text.Out.front();
        EXPECT_EQ(off, Contains(text.Err, "switched off")) << text.Err;

        const SealRun json =
            Tool.Run(L"verify --hall " + Quoted(Hall.Dir()) + L" --exclude *.exe --strict --format json");
        EXPECT_EQ(off ? 1u : 0u, json.ExitCode) << json.Err;
        ASSERT_FALSE(json.Out.empty());
        const auto first = ParseJsonLine(json.Out.front());
        EXPECT_EQ(off, first.at("type") == L"check") << json.Out.front();
        if (off)
        {
            EXPECT_EQ(L"CHECK-OFF", first.at("status"));
            EXPECT_EQ(c.SwitchedOffBy, first.at("file"));
        }
        EXPECT_TRUE(Contains(json.Out.back(), off ? "\"warnings\":1," : "\"warnings\":0,"))
            << json.Out.back();
    }
}

} // namespace

namespace
{

// The thousand-library hall, built from the platform's own libraries and the test build's fixtures.
TEST(SealLibraryHall, AThousandPlatformLibrariesInThreeGamesSealAndVerifyAsOneHall)
{
    TempDir root;
    const LibraryHall hall = BuildLibraryHall(root.Path(), ExeDir());
    ASSERT_TRUE(hall.Problem.empty()) << Narrow(hall.Problem);
    ASSERT_EQ(1000u, hall.Libraries.size());
    SealTool tool;

    const SealRun created = tool.Run(L"create --hall " + Quoted(root.Path()) + L" --deterministic");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    ASSERT_EQ(4u, created.Out.size());
    // Every library is sealed but those without a code section, each of which a warning names.
    size_t sealed = 0;
    for (const std::string& line : created.Out)
        sealed += std::stoul(line.substr(std::string("sealed ").size()));
    size_t unprotectable = 0;
    for (size_t at = created.Err.find("no code section"); at != std::string::npos;
         at = created.Err.find("no code section", at + 1))
        ++unprotectable;
    EXPECT_EQ(1000u, sealed + unprotectable);

    SealRun verified = tool.Run(L"verify --hall " + Quoted(root.Path()));
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(1000u, verified.Out.size());
    size_t ok = 0;
    size_t host = 0;
    for (const std::string& line : verified.Out)
    {
        ok += Contains(line, ": OK ") ? 1 : 0;
        host += Contains(line, " <host library>") ? 1 : 0;
    }
    EXPECT_EQ(sealed, ok);
    EXPECT_EQ(2u, host);
    for (const std::string game : {"Go: OK ", "Chess: OK ", "Cards: OK "})
        EXPECT_TRUE(std::any_of(verified.Out.begin(), verified.Out.end(), [&game](const std::string& line) {
            return line.rfind(game, 0) == 0;
        })) << game;

    // A sealed library in a game's folder with a Cyrillic name, damaged: a failure under the game's tag.
    const std::string inner = "Chess: OK " + Narrow(L"\u0428\u0430\u0445\u043C\u0430\u0442\u044B\\");
    const auto listed = std::find_if(verified.Out.begin(), verified.Out.end(),
                                     [&inner](const std::string& line) { return line.rfind(inner, 0) == 0; });
    ASSERT_NE(verified.Out.end(), listed);
    const std::string damaged = listed->substr(std::string("Chess: OK ").size());
    DamageCode(root / (L"Chess\\" + Widen(damaged)));
    verified = tool.Run(L"verify --hall " + Quoted(root.Path()));
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_TRUE(HasLine(verified.Out, "Chess: MISMATCH " + damaged)) << verified.Err;
}

} // namespace
