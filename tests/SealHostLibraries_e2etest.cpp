// Manifests that look protected but are not, with the real tool and the real host on real halls: paths
// that Windows opens under another name than they are typed, the two libraries the host checks left
// out of the hall's manifests by any command, records the host never looks up, manifests that list
// nothing, a hall inside another sealed hall, a game's folder outside the hall, a trust check that the
// settings switch off, and the thousand-library hall.
#include "LibraryHall.h"
#include "ManifestFixtures.h"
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
        EXPECT_EQ(2u, refused.ExitCode);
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

// Every command that writes or checks the hall manifest, not only create --hall, holds the log library:
// each refuses a manifest without it, or with --allow-unsealed-host-library lets it through with a word.
// The host agrees that such a manifest leaves a damaged log library unnoticed.
TEST_F(SealHostLibrariesTest, EveryCommandOnTheHallManifestHoldsTheLogLibrary)
{
    const std::wstring hall = Quoted(Hall.Dir());
    const std::wstring withoutLog =
        L"create --dir " + hall + L" --tag RevuvIrez MorixFact.dll fabrik2.dll Kickoff.dll";
    const std::string logLibrary = Narrow(Hall / L"Common\\Scribo.dll");
    const struct
    {
        const char* Name;
        std::wstring Before;  // a run that seals the hall manifest first (with the allowance); empty: none
        std::wstring Command; // the run that must not pass
        std::wstring Allowed; // the same with the allowance, which passes with a word
        std::string Said;     // in the refused run's output or standard error
    } cases[] = {
        {"create --scan with the log library excluded", L"",
         L"create --dir " + hall + L" --tag RevuvIrez --scan --exclude Common/**",
         L"create --dir " + hall +
             L" --tag RevuvIrez --scan --exclude Common/** --allow-unsealed-host-library",
         "the host checks " + logLibrary + " before it loads it, but no manifest lists it"},
        {"create by name without it, the tag in another case", L"",
         L"create --dir " + hall + L" --tag revuvirez MorixFact.dll fabrik2.dll",
         L"create --dir " + hall +
             L" --tag revuvirez MorixFact.dll fabrik2.dll --allow-unsealed-host-library",
         "the host checks " + logLibrary + " before it loads it, but no PATH given names it"},
        {"verify --dir of a manifest without it", withoutLog + L" --allow-unsealed-host-library",
         L"verify --dir " + hall + L" --strict", L"verify --dir " + hall + L" --allow-unsealed-host-library",
         "UNLISTED Common\\Scribo.dll <host library>"},
        {"verify --hall with it excluded on the command line", withoutLog + L" --allow-unsealed-host-library",
         L"verify --hall " + hall + L" --strict --exclude Common/** --exclude *.exe",
         L"verify --hall " + hall + L" --exclude Common/** --exclude *.exe --allow-unsealed-host-library",
         "RevuvIrez: UNLISTED Common\\Scribo.dll <host library>"},
        {"verify --hall with it excluded by the policy file",
         L"create --hall " + hall + L" --exclude Common/** --allow-unsealed-host-library",
         L"verify --hall " + hall + L" --strict",
         L"verify --hall " + hall + L" --allow-unsealed-host-library",
         "RevuvIrez: UNLISTED Common\\Scribo.dll <host library>"},
    };
    const std::vector<unsigned char> staged = ReadBytes(Hall / L"RevuvIrezSeal.dat");
    const std::vector<unsigned char> policy = ReadBytes(Hall / L"RevuvIrezSeal.ini");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        RestoreHostLibraries("");
        WriteBytes(Hall / L"RevuvIrezSeal.dat", staged);
        WriteBytes(Hall / L"RevuvIrezSeal.ini", policy);
        if (!c.Before.empty())
        {
            ASSERT_EQ(0u, Tool.Run(c.Before).ExitCode);
        }
        const std::vector<unsigned char> before = ReadBytes(Hall / L"RevuvIrezSeal.dat");

        const SealRun refused = Tool.Run(c.Command);
        // create cannot seal such a hall (exit 2); verify finds it not as the host needs it (exit 1).
        EXPECT_EQ(c.Command.compare(0, 6, L"create") == 0 ? 2u : 1u, refused.ExitCode) << refused.Err;
        std::string said = refused.Err;
        for (const std::string& line : refused.Out)
            said += line + "\n";
        EXPECT_TRUE(Contains(said, c.Said)) << said;
        EXPECT_EQ(before, ReadBytes(Hall / L"RevuvIrezSeal.dat")) << "a refused run wrote the manifest";

        const SealRun allowed = Tool.Run(c.Allowed);
        EXPECT_EQ(0u, allowed.ExitCode) << allowed.Err;
        EXPECT_TRUE(Contains(allowed.Err, "warning: the host checks " + logLibrary) ||
                    HasLine(allowed.Out, c.Said))
            << allowed.Err;

        // What the allowance let through: a damaged log library, and the host says nothing.
        DamageCode(Hall / L"Common\\Scribo.dll");
        const InstalledHall::Result run = Hall.Run();
        EXPECT_TRUE(run.Prompts.empty()) << "the host found a record of the log library after all";
    }
}

// A hall inside a folder that holds another sealed hall: when the inner hall manifest cannot be loaded,
// the host walks up and runs under the outer one's records, silently; verify --hall says so, a failure.
// Without the outer hall the host prompts, and verify says MANIFEST-FAILED, a failure too.
TEST(SealEnclosingHall, AHallManifestTheHostCannotLoadUnderAnotherSealedHallIsAFailure)
{
    TempDir outer;
    const std::wstring inner = outer / L"Inner";
    CopyTree(StagedHallDir(), inner);
    InstalledHall hall(InstalledHall::InPlace{inner});
    SealTool tool;
    CopyFileTo(Library(), outer / L"Other.dll");
    ASSERT_EQ(0u, tool.Run(L"create --dir " + Quoted(outer.Path()) + L" --tag RevuvIrez Other.dll").ExitCode);
    const std::wstring outerManifest = outer / L"RevuvIrezSeal.dat";
    const std::vector<unsigned char> outerBytes = ReadBytes(outerManifest);
    const std::vector<unsigned char> intact = ReadBytes(hall / L"RevuvIrezSeal.dat");
    const std::vector<unsigned char> scribo = ReadBytes(hall / L"Common\\Scribo.dll");

    const struct
    {
        const char* Name;
        bool Missing;                    // the hall manifest deleted
        std::vector<unsigned char> Over; // else written over it; empty: left intact
    } cases[] = {
        {"missing", true, {}},
        {"not decryptable", false, std::vector<unsigned char>(intact.size(), 0x5a)},
        {"of another tag", false, ReadBytes(hall / L"Chess\\GameSeal.dat")},
        {"intact", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const bool intactCase = !c.Missing && c.Over.empty();
        for (const bool outerSealed : {true, false})
        {
            SCOPED_TRACE(outerSealed ? "inside a sealed hall" : "alone");
            if (outerSealed)
                WriteBytes(outerManifest, outerBytes);
            else
                DeleteIfPresent(outerManifest);
            WriteBytes(hall / L"Common\\Scribo.dll", scribo);
            WriteBytes(hall / L"RevuvIrezSeal.dat", intact);
            if (c.Missing)
                DeleteIfPresent(hall / L"RevuvIrezSeal.dat");
            else if (!c.Over.empty())
                WriteBytes(hall / L"RevuvIrezSeal.dat", c.Over);

            const SealRun text = tool.Run(L"verify --hall " + Quoted(hall.Dir()));
            const SealRun json = tool.Run(L"verify --hall " + Quoted(hall.Dir()) + L" --format json");
            const std::string line = "RevuvIrez: ENCLOSING-HALL " + Narrow(outerManifest);
            if (intactCase)
            {
                EXPECT_EQ(0u, text.ExitCode) << text.Err;
                EXPECT_FALSE(HasLine(text.Out, line));
            }
            else if (outerSealed)
            {
                EXPECT_EQ(1u, text.ExitCode) << text.Err;
                EXPECT_EQ(Lines{line}, text.Out) << text.Err;
                EXPECT_EQ(1u, json.ExitCode);
                const std::vector<Fields> manifests = LinesOfType(json, L"manifest");
                ASSERT_EQ(1u, manifests.size());
                EXPECT_EQ(L"ENCLOSING-HALL", manifests[0].at("status"));
                EXPECT_EQ(outerManifest, manifests[0].at("file"));
                EXPECT_TRUE(Contains(json.Out.back(), "\"failures\":1,")) << json.Out.back();
            }
            else
            {
                // The host prompts: the hall manifest is damaged, a failure of its own line.
                EXPECT_EQ(1u, text.ExitCode) << text.Err;
                EXPECT_EQ(Lines{"RevuvIrez: MANIFEST-FAILED " + Narrow(hall / L"RevuvIrezSeal.dat")},
                          text.Out)
                    << text.Err;
                EXPECT_EQ(1u, json.ExitCode);
                const std::vector<Fields> manifests = LinesOfType(json, L"manifest");
                ASSERT_EQ(1u, manifests.size());
                EXPECT_EQ(L"MANIFEST-FAILED", manifests[0].at("status"));
                EXPECT_EQ(L"failure", manifests[0].at("counts"));
                EXPECT_TRUE(Contains(json.Out.back(), "\"failures\":1,")) << json.Out.back();
            }

            // The host's side: a damaged log library is told of, unless the outer hall's records stand in.
            DamageCode(hall / L"Common\\Scribo.dll");
            const InstalledHall::Result run = hall.Run();
            EXPECT_EQ(intactCase || !outerSealed, !run.Prompts.empty());
        }
    }
}

// Records that Windows opens but the host's lookup never reaches: UNREACHABLE, a warning that --strict
// counts, however well the file matches; and manifests that list nothing are EMPTY, the same.
TEST_F(SealHallFixture, RecordsTheHostNeverLooksUpAndManifestsThatListNothingCountUnderStrict)
{
    CopyFileTo(Library(), HallDir / L"Bin\\a.dll");
    CopyFileTo(Library(), HallDir / L"Base\\fabrik2.dll");
    TempDir beside; // a folder next to the hall's, reached from it through ".."
    CopyFileTo(Library(), beside / L"Base\\fabrik2.dll");
    CopyFileTo(Library(), HallDir / L"Long Folder Name\\b.dll");
    // The 8.3 name of the folder, as Wine gives one as Windows does.
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW((HallDir / L"Long Folder Name").c_str(), shortPath, MAX_PATH);
    const std::wstring shortForm(shortPath, shortLength);
    const std::wstring shortRecord = shortForm.substr(shortForm.rfind(L'\\') + 1) + L"\\b.dll";
    ASSERT_NE(L"Long Folder Name\\b.dll", shortRecord) << "the file system gives no short name";

    const struct
    {
        const char* Name;
        std::wstring Stored; // the record's path
        std::wstring File;   // the file it is measured from, relative to the hall
        const char* Status;
    } cases[] = {
        {"below the folder", L"Bin\\a.dll", L"Bin\\a.dll", "OK"},
        {"outside the folder",
         L"..\\" + beside.Path().substr(beside.Path().rfind(L'\\') + 1) + L"\\Base\\fabrik2.dll",
         L"..\\" + beside.Path().substr(beside.Path().rfind(L'\\') + 1) + L"\\Base\\fabrik2.dll",
         "UNREACHABLE"},
        {"out of the folder and back in",
         L"..\\" + HallDir.Path().substr(HallDir.Path().rfind(L'\\') + 1) + L"\\Base\\fabrik2.dll",
         L"Base\\fabrik2.dll", "UNREACHABLE"},
        {"a dot part", L"Bin\\.\\a.dll", L"Bin\\a.dll", "UNREACHABLE"},
        {"a doubled separator", L"Bin\\\\a.dll", L"Bin\\a.dll", "UNREACHABLE"},
        {"a trailing dot", L"Bin\\a.dll.", L"Bin\\a.dll", "UNREACHABLE"},
        {"a forward slash", L"Bin/a.dll", L"Bin\\a.dll", "UNREACHABLE"},
        {"an 8.3 short name", shortRecord, L"Long Folder Name\\b.dll", "UNREACHABLE"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<RevuvIrez::ManifestRecord> records;
        ManifestFixtures::AppendMeasuredRecord(HallDir / c.File, c.Stored, records);
        std::vector<uint8_t> body;
        ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", RevuvIrez::ManifestVersion, records, body));
        ManifestFixtures::WriteSealedBody(Manifest(), body);

        const bool reached = std::string(c.Status) == "OK";
        const SealRun text = Tool.Run(L"verify --dir " + Hall());
        EXPECT_EQ(0u, text.ExitCode) << text.Err;
        EXPECT_EQ(Lines{std::string(c.Status) + " " + Narrow(c.Stored)}, text.Out) << text.Err;
        EXPECT_EQ(reached, !Contains(text.Err, "protects nothing")) << text.Err;
        EXPECT_EQ(reached ? 0u : 1u, Tool.Run(L"verify --dir " + Hall() + L" --strict").ExitCode);
        const SealRun json = Tool.Run(L"verify --dir " + Hall() + L" --format json");
        const std::vector<Fields> files = LinesOfType(json, L"file");
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(Widen(c.Status), files[0].at("status"));
    }

    // The log library's only record unreachable: the host finds none, so it is unlisted as well, a failure.
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    std::vector<RevuvIrez::ManifestRecord> records;
    ManifestFixtures::AppendMeasuredRecord(HallDir / L"Common\\Scribo.dll", L"Common\\\\Scribo.dll", records);
    std::vector<uint8_t> body;
    ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", RevuvIrez::ManifestVersion, records, body));
    ManifestFixtures::WriteSealedBody(Manifest(), body);
    const SealRun host = Tool.Run(L"verify --dir " + Hall());
    EXPECT_EQ(1u, host.ExitCode) << host.Err;
    EXPECT_EQ((Lines{"UNREACHABLE Common\\\\Scribo.dll <host library>",
                     "UNLISTED Common\\Scribo.dll <host library>"}),
              host.Out);
    DeleteIfPresent(HallDir / L"Common\\Scribo.dll");

    // Manifests that list no file: a version that lists none, no record at all.
    const struct
    {
        const char* Name;
        int32_t Version;
        bool Scan; // sealed by create --scan, which finds nothing it may seal
    } empty[] = {
        {"version 2", 2, false},
        {"no record", RevuvIrez::ManifestVersion, false},
        {"a scan that excludes every library", RevuvIrez::ManifestVersion, true},
    };
    for (const auto& c : empty)
    {
        SCOPED_TRACE(c.Name);
        if (c.Scan)
        {
            const SealRun created =
                Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --scan --exclude **/*.DLL");
            EXPECT_EQ(0u, created.ExitCode) << created.Err;
            EXPECT_TRUE(Contains(created.Err, "warning: " + Narrow(Manifest()) + " lists no file"))
                << created.Err;
        }
        else
        {
            std::vector<uint8_t> body;
            ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", c.Version, {}, body));
            ManifestFixtures::WriteSealedBody(Manifest(), body);
        }
        const SealRun text = Tool.Run(L"verify --dir " + Hall());
        EXPECT_EQ(0u, text.ExitCode) << text.Err;
        EXPECT_EQ(Lines{"EMPTY " + Narrow(Manifest())}, text.Out) << text.Err;
        const SealRun strict = Tool.Run(L"verify --dir " + Hall() + L" --strict --format json");
        EXPECT_EQ(1u, strict.ExitCode);
        EXPECT_TRUE(Contains(strict.Out.back(), "\"warnings\":1,\"failures\":0,\"exitCode\":1"))
            << strict.Out.back();
    }
}

// A ConfPath= line that leads outside the hall would have create --hall scan that folder and write a
// GameSeal.dat into it: refused, with nothing written, unless --allow-game-outside-hall allows it.
TEST_F(SealHallFixture, CreateHallWritesNoGameManifestOutsideTheHallUnlessAllowed)
{
    TempDir elsewhere;
    CopyFileTo(Library(), elsewhere / L"Far\\Far.dll");
    const std::string elsewhereName = Narrow(elsewhere.Path().substr(elsewhere.Path().rfind(L'\\') + 1));
    const std::string hallName = Narrow(HallDir.Path().substr(HallDir.Path().rfind(L'\\') + 1));
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    CopyFileTo(Library(), HallDir / L"Near\\Near.dll");
    const struct
    {
        const char* Name;
        std::string ConfPath; // as config.ini writes it, "\\" for "\"
        std::string Game;     // the game's name: a relative line's folder, an absolute one's last part
        std::wstring GameDir;
        bool Outside;
    } cases[] = {
        {"absolute", Narrow(elsewhere / L"Far\\Far.ini"), "Far", elsewhere / L"Far", true},
        {"relative, through ..", "..\\\\" + elsewhereName + "\\\\Far\\\\Far.ini",
         "..\\" + elsewhereName + "\\Far", elsewhere / L"Far", true},
        {"relative, out and back in", "..\\\\" + hallName + "\\\\Near\\\\Near.ini",
         "..\\" + hallName + "\\Near", HallDir / L"Near", false},
        {"inside", "Near\\\\Near.ini", "Near", HallDir / L"Near", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        WriteHallSettings(HallDir.Path(), {c.ConfPath}, {c.Game});
        for (const std::wstring& dir : {elsewhere / L"Far", HallDir / L"Near"})
            DeleteIfPresent(dir + L"\\GameSeal.dat");
        DeleteIfPresent(Manifest());

        const SealRun created = Tool.Run(L"create --hall " + Hall());
        EXPECT_EQ(c.Outside ? 2u : 0u, created.ExitCode) << created.Err;
        EXPECT_EQ(c.Outside, Contains(created.Err, "--allow-game-outside-hall")) << created.Err;
        EXPECT_EQ(!c.Outside, FileExists(c.GameDir + L"\\GameSeal.dat"));
        EXPECT_EQ(!c.Outside, FileExists(Manifest())) << "all manifests or none";
        if (!c.Outside)
            continue;
        const SealRun allowed = Tool.Run(L"create --hall " + Hall() + L" --allow-game-outside-hall");
        EXPECT_EQ(0u, allowed.ExitCode) << allowed.Err;
        EXPECT_TRUE(Contains(allowed.Err, "warning: the folder " + Narrow(c.GameDir))) << allowed.Err;
        EXPECT_TRUE(FileExists(c.GameDir + L"\\GameSeal.dat"));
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
        // The first line after the run's own.
        ASSERT_LE(2u, json.Out.size());
        const auto first = ParseJsonLine(json.Out[1]);
        EXPECT_EQ(off, first.at("type") == L"check") << json.Out[1];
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
