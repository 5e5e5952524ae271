// The sealing tool on real halls: scans by content, whole halls with their games in one run, what
// verify --hall reports beside the host's own verdict, files no record can protect, a thousand
// libraries, non-ASCII names, long paths and files that another process holds open.
#include "manifest/FileTrustMatch.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"

#include "ManifestFixtures.h"
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;
using namespace SealTesting;

namespace
{

// A file held open by a child process: others may read it, but no one may replace it.
class FileHolder
{
public:
    explicit FileHolder(const std::wstring& path)
        : Ready(Signals / L"holding"), Child(ExeDir() + L"\\FileHolder.exe", Options(path, Ready))
    {
        EXPECT_TRUE(WaitUntil([this] { return FileExists(Ready) || Child.ExitCode() != STILL_ACTIVE; }));
        EXPECT_TRUE(FileExists(Ready))
            << "the holder does not hold " << Narrow(path) << ", exit code " << Child.ExitCode();
    }

    // Lets the file go and waits for the holder's end.
    void Release()
    {
        EXPECT_TRUE(DeleteFileW(Ready.c_str()));
        EXPECT_TRUE(Child.Wait(15000));
        EXPECT_EQ(0u, Child.ExitCode());
    }

private:
    static ProcessOptions Options(const std::wstring& path, const std::wstring& ready)
    {
        ProcessOptions options;
        options.Arguments = L"\"" + path + L"\" \"" + ready + L"\"";
        return options;
    }

    TempDir Signals;
    std::wstring Ready;
    Process Child;
};

// The tests of whole halls start from an empty one.
using SealHallTest = SealHallFixture;

TEST_F(SealHallTest, ScanFindsLibrariesByContentInCodeUnitOrderAndLeavesOutGamesExcludesAndUnprotectable)
{
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    CopyFileTo(Library(), HallDir / L"Bin\\render.bin"); // a library by content, not by name
    CopyFileTo(Library(), HallDir / L"Bin\\a.dll");
    CopyFileTo(Library(), HallDir / L"Bin\\B.dll");
    WriteText(HallDir / L"Bin\\notes.dll", "MZ but no more");
    CopyFileTo(Library(), HallDir / L"Chess\\Chess.dll");    // a game: its own manifest
    CopyFileTo(Library(), HallDir / L"Far\\far.dll");        // a game named by an absolute path
    CopyFileTo(Library(), HallDir / L"Tools\\tool.dll");     // --exclude tools
    CopyFileTo(Library(), HallDir / L"Redist\\x64\\vc.dll"); // --exclude Redist/x64
    CopyFileTo(Library(), HallDir / L"Redist\\vc.dll");
    CopyFileTo(ResourceOnly(), HallDir / L"Lang\\ResourceOnly.dll"); // no code section: left out
    CopyFileTo(Forwarder(), HallDir / L"Forwarder.dll");
    WriteHallSettings(HallDir.Path(), {"Chess\\\\Chess.ini", Narrow(HallDir / L"Far\\far.ini")}, {"Chess"});

    const SealRun scanned =
        Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --scan --exclude tools --exclude Redist/x64");
    ASSERT_EQ(0u, scanned.ExitCode) << scanned.Err;
    EXPECT_EQ((Lines{"sealed 5 files into " + Narrow(Manifest())}), scanned.Out);
    // Code-unit order: "B" (0x42) before "a" (0x61), "Bin" before "Common" before "Redist".
    EXPECT_EQ((Lines{"Bin\\B.dll", "Bin\\a.dll", "Bin\\render.bin", "Common\\Scribo.dll", "Redist\\vc.dll"}),
              DumpedPaths(Tool, Manifest()));
    for (const wchar_t* name : {L"Lang\\ResourceOnly.dll", L"Forwarder.dll"})
    {
        SCOPED_TRACE(Narrow(name));
        EXPECT_TRUE(Contains(scanned.Err, "warning: " + Narrow(HallDir / name) + " has no code section"))
            << scanned.Err;
    }
    const Bytes sealed = ReadBytes(Manifest());

    // Given by hand, a file that no record can protect is an error, and nothing is written.
    std::vector<std::wstring> unprotectable = {L"Lang\\ResourceOnly.dll", L"Forwarder.dll"};
    if (FileExists(Wide64()))
    {
        CopyFileTo(Wide64(), HallDir / L"Bin64\\Wide64.dll");
        unprotectable.push_back(L"Bin64\\Wide64.dll");
    }
    else
        ADD_FAILURE() << "no 64-bit test library: the x86-64 mingw-w64 compiler is missing";
    for (const std::wstring& name : unprotectable)
    {
        SCOPED_TRACE(Narrow(name));
        const SealRun run =
            Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll " + name);
        EXPECT_EQ(2u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, Narrow(HallDir / name) + " has no code section")) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "nothing was written")) << run.Err;
        EXPECT_EQ(sealed, ReadBytes(Manifest()));
    }
    // The 64-bit library is found by the scan too, and left out.
    const SealRun again =
        Tool.Run(L"create --dir " + Hall() +
                 L" --tag RevuvIrez --scan --exclude tools --exclude Redist/x64 --deterministic");
    EXPECT_EQ(0u, again.ExitCode) << again.Err;
    EXPECT_TRUE(Contains(again.Err, Narrow(HallDir / L"Bin64\\Wide64.dll") + " has no code section"))
        << again.Err;

    // A file that looks like a library but does not analyse stops the scan, which names it.
    Bytes cut = ReadBytes(Library());
    cut.resize(0x200);
    WriteBytes(HallDir / L"Bin\\cut.dll", cut);
    const Bytes before = ReadBytes(Manifest());
    const SealRun stopped = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --scan");
    EXPECT_EQ(2u, stopped.ExitCode);
    EXPECT_TRUE(Contains(stopped.Err, "cannot analyse " + Narrow(HallDir / L"Bin\\cut.dll"))) << stopped.Err;
    EXPECT_EQ(before, ReadBytes(Manifest()));
    EXPECT_FALSE(FileExists(HallDir / L"RevuvIrezSeal.dat.partial"));
}

TEST_F(SealHallTest, AWholeHallSealedInOneRunPassesTheHostAndVerifyHallSeesWhatTheHostSees)
{
    InstalledHall hall;
    hall.ResealBeforeRun = false;
    TempDir outside; // a game installed elsewhere, named by an absolute path
    CopyFileTo(Library(), outside / L"Outside\\Lib\\o.dll");
    CopyFileTo(Library(), hall / L"Chess\\Extra\\extra.dll");
    WriteHallSettings(hall.Dir(), {"Chess\\\\Chess.ini", Narrow(outside / L"Outside\\o.ini")},
                      {"Chess", "OUTSIDE", "Ghost"});

    // A game's folder outside the hall is sealed only when the command line allows it.
    const SealRun refused = Tool.Run(L"create --hall " + Quoted(hall.Dir()) + L" --deterministic");
    EXPECT_EQ(2u, refused.ExitCode);
    EXPECT_TRUE(Contains(refused.Err, "--allow-game-outside-hall")) << refused.Err;
    EXPECT_FALSE(FileExists(outside / L"Outside\\GameSeal.dat"));
    const SealRun created =
        Tool.Run(L"create --hall " + Quoted(hall.Dir()) + L" --deterministic --allow-game-outside-hall");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    EXPECT_TRUE(Contains(created.Err, "warning: the folder " + Narrow(outside / L"Outside"))) << created.Err;
    ASSERT_EQ(3u, created.Out.size());
    EXPECT_TRUE(Contains(created.Out[1], Narrow(hall / L"Chess\\GameSeal.dat"))) << created.Out[1];
    EXPECT_EQ("sealed 1 file into " + Narrow(outside / L"Outside\\GameSeal.dat"), created.Out[2]);
    EXPECT_TRUE(Contains(created.Err, "\"Ghost\"")) << created.Err;
    EXPECT_EQ((Lines{"Chess.dll", "Extra\\extra.dll"}), DumpedPaths(Tool, hall / L"Chess\\GameSeal.dat"));
    EXPECT_EQ((Lines{"Lib\\o.dll"}), DumpedPaths(Tool, outside / L"Outside\\GameSeal.dat"));
    const Lines hallPaths = DumpedPaths(Tool, hall / L"RevuvIrezSeal.dat");
    for (const char* listed : {"Common\\Scribo.dll", "MorixFact.dll", "fabrik2.dll", "Kickoff.dll"})
        EXPECT_NE(hallPaths.end(), std::find(hallPaths.begin(), hallPaths.end(), listed)) << listed;
    for (const std::string& path : hallPaths)
        EXPECT_FALSE(Contains(path, "Chess")) << path;

    // The host loads every manifest under its tag and checks its libraries: no prompt.
    const InstalledHall::Result run = hall.Run();
    EXPECT_EQ(0u, run.ExitCode);
    EXPECT_TRUE(run.Prompts.empty());

    SealRun verified = Tool.Run(L"verify --hall " + Quoted(hall.Dir()));
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    // The host's own libraries are marked: a mismatch of theirs is what the user is told of.
    for (const char* line : {"RevuvIrez: OK Common\\Scribo.dll <host library>", "Chess: OK Chess.dll",
                             "Chess: OK Extra\\extra.dll", "OUTSIDE: OK Lib\\o.dll"})
        EXPECT_NE(verified.Out.end(), std::find(verified.Out.begin(), verified.Out.end(), line)) << line;
    EXPECT_EQ("Ghost: GAME-NOT-FOUND " + Narrow(hall / L"config.ini"), verified.Out.back());
    EXPECT_EQ(1u, Tool.Run(L"verify --hall " + Quoted(hall.Dir()) + L" --strict").ExitCode)
        << "a game the host cannot find is a warning, which --strict counts";

    // New libraries that no manifest lists, in the hall and in a game: warnings.
    WriteHallSettings(hall.Dir(), {"Chess\\\\Chess.ini", Narrow(outside / L"Outside\\o.ini")},
                      {"Chess", "OUTSIDE"});
    CopyFileTo(Library(), hall / L"Bin\\new.dll");
    CopyFileTo(Library(), outside / L"Outside\\late.dll");
    verified = Tool.Run(L"verify --hall " + Quoted(hall.Dir()));
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((Lines{"RevuvIrez: UNLISTED Bin\\new.dll", "OUTSIDE: UNLISTED late.dll"}),
              Lines(verified.Out.end() - 2, verified.Out.end()));
    EXPECT_EQ(1u, Tool.Run(L"verify --hall " + Quoted(hall.Dir()) + L" --strict").ExitCode);
    EXPECT_EQ(0u, Tool.Run(L"verify --hall " + Quoted(hall.Dir()) +
                           L" --strict --exclude new.dll --exclude late.dll")
                      .ExitCode);

    // A damaged game library, and a game manifest the host cannot load: failures, and the host agrees.
    DamageCode(hall / L"Chess\\Chess.dll");
    verified = Tool.Run(L"verify --hall " + Quoted(hall.Dir()) + L" --exclude new.dll --exclude late.dll");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_NE(verified.Out.end(),
              std::find(verified.Out.begin(), verified.Out.end(), "Chess: MISMATCH Chess.dll"));
    CopyFileTo(outside / L"Outside\\GameSeal.dat", hall / L"Chess\\GameSeal.dat"); // tag OUTSIDE
    verified = Tool.Run(L"verify --hall " + Quoted(hall.Dir()) + L" --format json");
    EXPECT_EQ(1u, verified.ExitCode);
    bool reported = false;
    for (const std::string& line : verified.Out)
    {
        const auto fields = ParseJsonLine(line);
        if (fields.count("status") != 0 && fields.at("status") == L"MANIFEST-FAILED")
        {
            reported = true;
            EXPECT_EQ(L"Chess", fields.at("tag"));
            EXPECT_EQ(hall / L"Chess\\GameSeal.dat", fields.at("file"));
            EXPECT_TRUE(Contains(Narrow(fields.at("detail")), "has the tag \"OUTSIDE\"")) << line;
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(1u, hall.Run().Prompts.size()) << "the host shows one prompt for the games that failed";
}

TEST_F(SealHallTest, AListedFileWithoutACodeSectionIsUnprotected)
{
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    CopyFileTo(ResourceOnly(), HallDir / L"Lang\\ResourceOnly.dll");
    // A manifest sealed by hand, as an older tool would have, that lists the resource-only library.
    std::vector<ManifestRecord> records;
    ManifestFixtures::AppendMeasuredRecord(HallDir / L"Common\\Scribo.dll", L"Common\\Scribo.dll", records);
    ManifestFixtures::AppendMeasuredRecord(HallDir / L"Lang\\ResourceOnly.dll", L"Lang\\ResourceOnly.dll",
                                           records);
    std::vector<uint8_t> body;
    ASSERT_TRUE(BuildManifestBody(L"RevuvIrez", ManifestVersion, records, body));
    ManifestFixtures::WriteSealedBody(Manifest(), body);

    const SealRun verified = Tool.Run(L"verify --hall " + Hall());
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((Lines{"RevuvIrez: OK Common\\Scribo.dll <host library>",
                     "RevuvIrez: UNPROTECTED Lang\\ResourceOnly.dll"}),
              verified.Out);
    EXPECT_TRUE(Contains(verified.Err, "has no code section")) << verified.Err;
    EXPECT_EQ(1u, Tool.Run(L"verify --hall " + Hall() + L" --strict").ExitCode);
    EXPECT_EQ(1u, Tool.Run(L"verify --dir " + Hall() + L" --strict").ExitCode);
}

TEST_F(SealHallTest, AThousandLibrariesInNestedFoldersSealAndVerify)
{
    // 10 x 10 folders of 10 libraries each, at two depths.
    std::vector<std::wstring> expected;
    for (int outer = 0; outer < 10; ++outer)
    {
        for (int inner = 0; inner < 10; ++inner)
        {
            for (int file = 0; file < 10; ++file)
            {
                const std::wstring path = L"Pack" + std::to_wstring(outer) + L"\\Shelf" +
                                          std::to_wstring(inner) + L"\\lib" + std::to_wstring(file) + L".dll";
                CopyFileTo(Library(), HallDir / path);
                expected.push_back(path);
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    const auto timed = [this](const std::wstring& arguments, SealRun& run) {
        const auto start = std::chrono::steady_clock::now();
        run = Tool.Run(arguments);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    SealRun created;
    const double createSeconds =
        timed(L"create --dir " + Hall() + L" --tag RevuvIrez --scan --deterministic", created);
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    EXPECT_TRUE(created.Err.empty()) << "no progress line in a file: " << created.Err;
    const Lines paths = DumpedPaths(Tool, Manifest());
    ASSERT_EQ(1000u, paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(Narrow(expected[i]), paths[i]) << i;

    SealRun verified;
    const double verifySeconds = timed(L"verify --hall " + Hall() + L" --strict", verified);
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(1000u, verified.Out.size());
    EXPECT_TRUE(verified.Err.empty()) << verified.Err;
    // Seen in the test's output; the speed itself is measured by the benchmark, not judged here.
    std::printf("1,000 libraries: create --scan %.2f s, verify --hall %.2f s\n", createSeconds,
                verifySeconds);
}

TEST_F(SealHallTest, NonAsciiNamesAndPathsOf259Characters)
{
    // Chinese and Cyrillic folders and files, and one file whose full path has 259 characters.
    const std::wstring chinese = L"\x6e38\x620f\\\x5e93.dll";
    const std::wstring cyrillic =
        L"\x0411\x0438\x0431\x043b\x0438\x043e\x0442\x0435\x043a\x0430\\\x0416\x0436.dll";
    CopyFileTo(Library(), HallDir / chinese);
    CopyFileTo(Library(), HallDir / cyrillic);
    const size_t fixed = HallDir.Path().size() + 1 + 4 + 1 + 4; // root\Deep\...\.dll
    ASSERT_LT(fixed + 1, 259u);
    const std::wstring longName = L"Deep\\" + std::wstring(259 - fixed, L'n') + L".dll";
    ASSERT_EQ(259u, (HallDir / longName).size());
    CopyFileTo(Library(), HallDir / longName);

    const SealRun created = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --scan");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    EXPECT_EQ((Lines{Narrow(longName), Narrow(cyrillic), Narrow(chinese)}), DumpedPaths(Tool, Manifest()));

    const SealRun verified = Tool.Run(L"verify --hall " + Hall() + L" --format json --strict");
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    ASSERT_EQ(5u, verified.Out.size()); // the run's line, three files, the summary
    const std::vector<std::wstring> order = {longName, cyrillic, chinese};
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto fields = ParseJsonLine(verified.Out[i + 1]);
        EXPECT_EQ(L"OK", fields.at("status"));
        EXPECT_EQ(order[i], fields.at("path"));
        EXPECT_EQ(HallDir / order[i], fields.at("file"));
    }

    // The host's own loader reads the records under the keys it looks libraries up by.
    FileTrustTable table;
    ASSERT_EQ(0, LoadManifest(HallDir.Path().c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", table));
    EXPECT_NE(nullptr, table.Find(MakeTrustKey(HallDir.Path(), chinese)));
}

TEST_F(SealHallTest, FilesHeldOpenByAnotherProcessStopTheRunAndLeaveThePreviousManifest)
{
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    CopyFileTo(Library(), HallDir / L"Bin\\held.dll");
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const Bytes previous = ReadBytes(Manifest());

    {
        // No one may read it: the scan cannot tell what it is, the analysis cannot read it.
        const HeldFile held(HallDir / L"Bin\\held.dll", /* share */ 0);
        const struct
        {
            const char* Name;
            std::wstring Arguments;
        } cases[] = {
            {"scan", L"create --dir " + Hall() + L" --tag RevuvIrez --scan"},
            {"hall", L"create --hall " + Hall()},
            {"by hand", L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin\\held.dll"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.Name);
            const SealRun run = Tool.Run(c.Arguments);
            EXPECT_EQ(2u, run.ExitCode);
            EXPECT_TRUE(Contains(run.Err, Narrow(HallDir / L"Bin\\held.dll")) &&
                        Contains(run.Err, "held open by another process"))
                << run.Err;
            EXPECT_EQ(previous, ReadBytes(Manifest()));
            EXPECT_FALSE(FileExists(HallDir / L"RevuvIrezSeal.dat.partial"));
        }
        const SealRun verified = Tool.Run(L"verify --hall " + Hall());
        EXPECT_EQ(1u, verified.ExitCode);
        EXPECT_NE(verified.Out.end(), std::find(verified.Out.begin(), verified.Out.end(),
                                                "RevuvIrez: ANALYZE-FAILED Bin\\held.dll"));
        EXPECT_TRUE(Contains(verified.Err, "held open by another process")) << verified.Err;
    }
    {
        // Readers let in, but no one may replace it: the new manifest cannot take its place.
        const HeldFile held(Manifest(), FILE_SHARE_READ);
        CopyFileTo(Library(), HallDir / L"Bin\\more.dll");
        const SealRun run = Tool.Run(L"create --hall " + Hall());
        EXPECT_EQ(2u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, "cannot replace " + Narrow(Manifest()))) << run.Err;
        EXPECT_FALSE(FileExists(HallDir / L"RevuvIrezSeal.dat.partial"));
    }
    EXPECT_EQ(previous, ReadBytes(Manifest()));
}

TEST_F(SealHallTest, CreateHallPutsBackEveryManifestItMovedWhenALaterOneCannotBeReplaced)
{
    CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
    CopyFileTo(Library(), HallDir / L"Chess\\Chess.dll");
    CopyFileTo(Library(), HallDir / L"Poker\\Poker.dll");
    WriteHallSettings(HallDir.Path(), {"Chess\\\\Chess.ini", "Poker\\\\Poker.ini"}, {"Chess", "Poker"});
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const std::vector<std::wstring> sealed = {Manifest(), HallDir / L"Chess\\GameSeal.dat",
                                              HallDir / L"Poker\\GameSeal.dat"};
    std::vector<Bytes> before;
    for (const std::wstring& manifest : sealed)
        before.push_back(ReadBytes(manifest));

    // Changes that every manifest would take in, and a new game, moved in before Poker's, which had none.
    CopyFileTo(Library(), HallDir / L"Bin\\new.dll");
    CopyFileTo(Library(), HallDir / L"Chess\\new.dll");
    CopyFileTo(Library(), HallDir / L"Poker\\new.dll");
    CopyFileTo(Library(), HallDir / L"Mahjong\\Mahjong.dll");
    WriteHallSettings(HallDir.Path(), {"Chess\\\\Chess.ini", "Mahjong\\\\Mahjong.ini", "Poker\\\\Poker.ini"},
                      {"Chess", "Mahjong", "Poker"});
    const std::wstring create = L"create --hall " + Hall();
    const struct
    {
        const char* Name;
        size_t Held; // the manifest another process holds open, so that it cannot be replaced
    } cases[] = {
        {"a game's GameSeal.dat held open", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FileHolder holder(sealed[c.Held]);
        const SealRun run = Tool.Run(create);
        EXPECT_EQ(2u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, "cannot replace " + Narrow(sealed[c.Held])) &&
                    Contains(run.Err, "no manifest was changed"))
            << run.Err;
        EXPECT_TRUE(run.Out.empty()) << run.Out.front();
        ExpectLeftAsBefore(sealed, before);
        EXPECT_FALSE(FileExists(HallDir / L"Mahjong\\GameSeal.dat")) << "a manifest where there was none";
        EXPECT_FALSE(FileExists(HallDir / L"Mahjong\\GameSeal.dat.partial"));
        holder.Release();
    }

    const SealRun again = Tool.Run(create);
    ASSERT_EQ(0u, again.ExitCode) << again.Err;
    EXPECT_EQ(4u, again.Out.size());
    for (size_t i = 0; i < sealed.size(); ++i)
    {
        SCOPED_TRACE(Narrow(sealed[i]));
        EXPECT_NE(before[i], ReadBytes(sealed[i]));
        EXPECT_FALSE(FileExists(sealed[i] + L".previous"));
    }
    EXPECT_EQ((Lines{"Chess.dll", "new.dll"}), DumpedPaths(Tool, sealed[1]));
    EXPECT_EQ((Lines{"Mahjong.dll"}), DumpedPaths(Tool, HallDir / L"Mahjong\\GameSeal.dat"));
    EXPECT_EQ((Lines{"Poker.dll", "new.dll"}), DumpedPaths(Tool, sealed[2]));
}

} // namespace
