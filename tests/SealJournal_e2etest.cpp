// What create --hall leaves when it ends half-way, as verify --hall names it and repair --hall settles
// it, file state by file state; and create --dry-run, which writes nothing and exits as a real run.
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

class SealJournalTest : public SealHallFixture
{
};

// A file's state that a killed run may leave, for one of the three files: what is in place, what beside
// it as FILE.partial, what as FILE.previous (each: the old bytes, the new bytes, or no file).
enum class Held
{
    None,
    Old,
    New,
};

struct FileState
{
    Held Place;
    Held Partial;
    Held Previous;
};

} // namespace

TEST_F(SealJournalTest, RepairPutsEveryFileBackOrFinishesItByTheJournalWhereverTheRunEnded)
{
    LayOutChessHall();
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const std::vector<Bytes> oldSet = {ReadBytes(Manifest()), ReadBytes(HallDir / L"Chess\\GameSeal.dat"),
                                       Bytes()};
    CopyFileTo(Library(), HallDir / L"Bin\\new.dll");
    CopyFileTo(Library(), HallDir / L"Chess\\new.dll");
    const SealRun sealed = Tool.Run(L"create --hall " + Hall() + L" --exclude Tools");
    ASSERT_EQ(0u, sealed.ExitCode) << sealed.Err;
    const std::vector<std::wstring> files = {Manifest(), HallDir / L"Chess\\GameSeal.dat",
                                             HallDir / L"RevuvIrezSeal.ini"};
    const std::vector<Bytes> newSet = {ReadBytes(files[0]), ReadBytes(files[1]), ReadBytes(files[2])};
    const std::wstring journal = HallDir / L"RevuvIrezSeal.journal";
    // A file of another folder, which a journal that names it must not make repair delete.
    const TempDir elsewhere;
    const std::wstring outside = elsewhere / L"keep.dat";
    WriteText(outside, "not the hall's");
    const auto bytesOf = [&oldSet, &newSet](Held held, size_t i) {
        return held == Held::Old ? oldSet[i] : held == Held::New ? newSet[i] : Bytes();
    };
    // The journal as the run writes it: the hall's manifest and the game's replaced, the policy file added.
    const auto journalText = [&files](const char* phase, bool whole) {
        std::string text = std::string("RevuvIrezSeal journal 1\nphase ") + phase + "\n";
        text += "replace " + Narrow(files[0]) + "\nreplace " + Narrow(files[1]) + "\nadd " +
                Narrow(files[2]) + "\n";
        return whole ? text + "end\n" : text;
    };
    constexpr Held N = Held::None;
    constexpr Held O = Held::Old;
    constexpr Held W = Held::New;
    const struct
    {
        const char* Name;
        FileState States[3]; // the hall's manifest, the game's, the policy file
        const char* Phase;   // the journal's; null for none, "stray" for one that names a file outside
        bool JournalWhole;
        bool JournalPartial; // a RevuvIrezSeal.journal.partial beside it
        int ExitCode;        // of repair
        Held Settled;        // what every file holds after it; None: left as it was
    } cases[] = {
        {"every new file beside its place, none moved",
         {{O, W, O}, {O, W, O}, {N, W, N}},
         "prepared",
         true,
         false,
         0,
         O},
        {"two moved in, the policy file not",
         {{W, N, O}, {W, N, O}, {N, W, N}},
         "prepared",
         true,
         false,
         0,
         O},
        {"all moved in, killed before the commit point",
         {{W, N, O}, {W, N, O}, {W, N, N}},
         "prepared",
         true,
         false,
         0,
         O},
        {"killed while the committed journal was written",
         {{W, N, O}, {W, N, O}, {W, N, N}},
         "prepared",
         true,
         true,
         0,
         O},
        {"killed while putting back: one back already",
         {{O, N, N}, {W, N, O}, {W, N, N}},
         "prepared",
         true,
         false,
         0,
         O},
        {"committed, one copy removed", {{W, N, N}, {W, N, O}, {W, N, N}}, "committed", true, false, 0, W},
        {"no journal yet: new files and copies beside the old ones",
         {{O, W, O}, {O, N, O}, {N, W, N}},
         nullptr,
         false,
         true,
         0,
         O},
        // A journal that does not read whole is never guessed at: everything stays for a person to see.
        {"a journal cut short", {{W, N, O}, {W, N, O}, {N, W, N}}, "prepared", false, false, 1, N},
        {"a journal that names a file outside the hall",
         {{W, N, O}, {W, N, O}, {N, W, N}},
         "stray",
         true,
         false,
         1,
         N},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        size_t beside = c.JournalPartial ? 1 : 0;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const std::pair<const wchar_t*, Held> parts[] = {{L"", c.States[i].Place},
                                                             {L".partial", c.States[i].Partial},
                                                             {L".previous", c.States[i].Previous}};
            for (const auto& [suffix, held] : parts)
            {
                DeleteIfPresent(files[i] + suffix);
                if (held != N)
                    WriteBytes(files[i] + suffix, bytesOf(held, i));
                beside += held != N && *suffix != L'\0' ? 1 : 0;
            }
        }
        DeleteIfPresent(journal);
        DeleteIfPresent(journal + L".partial");
        if (c.Phase != nullptr)
            WriteText(journal, std::strcmp(c.Phase, "stray") == 0
                                   ? journalText("prepared", false) + "add " + Narrow(outside) + "\nend\n"
                                   : journalText(c.Phase, c.JournalWhole));
        if (c.JournalPartial)
            WriteText(journal + L".partial", journalText("committed", false));
        const FileTree before = SnapshotTree(HallDir.Path());

        const SealRun verified = Tool.Run(L"verify --hall " + Hall());
        EXPECT_EQ(1u, verified.ExitCode);
        EXPECT_EQ(beside, static_cast<size_t>(std::count_if(
                              verified.Out.begin(), verified.Out.end(), [](const std::string& line) {
                                  return line.rfind("RevuvIrez: LEFTOVER ", 0) == 0;
                              })));
        EXPECT_EQ(c.Phase != nullptr, HasLine(verified.Out, "RevuvIrez: UNFINISHED " + Narrow(journal)));
        EXPECT_TRUE(Contains(verified.Err, "repair --hall")) << verified.Err;

        const SealRun repaired = Tool.Run(L"repair --hall " + Hall());
        EXPECT_EQ(static_cast<DWORD>(c.ExitCode), repaired.ExitCode) << repaired.Err;
        if (c.Settled == N)
        {
            ExpectSameFiles(before, SnapshotTree(HallDir.Path()), c.Name);
            EXPECT_EQ("not the hall's", ReadText(outside));
            continue;
        }
        for (size_t i = 0; i < files.size(); ++i)
        {
            SCOPED_TRACE(Narrow(files[i]));
            EXPECT_EQ(bytesOf(c.Settled, i), ReadBytes(files[i]));
            EXPECT_EQ(bytesOf(c.Settled, i).empty(), !FileExists(files[i]));
            EXPECT_FALSE(FileExists(files[i] + L".partial"));
            EXPECT_FALSE(FileExists(files[i] + L".previous"));
        }
        EXPECT_FALSE(FileExists(journal));
        EXPECT_FALSE(FileExists(journal + L".partial"));
        const SealRun after = Tool.Run(L"verify --hall " + Hall());
        EXPECT_EQ(0u, after.ExitCode) << after.Err;
        EXPECT_EQ((Lines{"nothing to repair in " + Narrow(HallDir.Path())}),
                  Tool.Run(L"repair --hall " + Hall()).Out);
    }
}

TEST_F(SealJournalTest, ADryRunWritesNothingAndExitsAsTheRealRun)
{
    LayOutChessHall();
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const std::vector<std::wstring> manifests = {Manifest(), HallDir / L"Chess\\GameSeal.dat"};
    const std::vector<Bytes> sealed = {ReadBytes(manifests[0]), ReadBytes(manifests[1])};
    CopyFileTo(Library(), HallDir / L"Chess\\new.dll");
    const std::string hall = Narrow(HallDir.Path());
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        std::string Policy; // the policy file's text before the run; empty for none
        DWORD ExitCode;
        Lines Said; // the dry run's lines, in order
    } cases[] = {
        {"a game changed, the hall not, a pattern added",
         L"--exclude Tools",
         "",
         0,
         {"would write " + hall + "\\RevuvIrezSeal.dat (unchanged, 1 file)",
          "would write " + hall + "\\Chess\\GameSeal.dat (changed, 2 files)",
          "would write " + hall + "\\RevuvIrezSeal.ini (new)"}},
        {"a policy file that holds every pattern given",
         L"--exclude Tools",
         "[Exclude]\nPattern=Tools\n",
         0,
         {"would write " + hall + "\\RevuvIrezSeal.dat (unchanged, 1 file)",
          "would write " + hall + "\\Chess\\GameSeal.dat (changed, 2 files)",
          "would leave " + hall + "\\RevuvIrezSeal.ini as it is"}},
        {"a policy file it cannot read", L"", "[Other]\n", 2, {}},
        {"the host library left out", L"--exclude Common", "", 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        for (size_t i = 0; i < manifests.size(); ++i)
            WriteBytes(manifests[i], sealed[i]);
        DeleteIfPresent(HallDir / L"RevuvIrezSeal.ini");
        if (!c.Policy.empty())
            WriteText(HallDir / L"RevuvIrezSeal.ini", c.Policy);
        const FileTree before = SnapshotTreeWithTimes(HallDir.Path());
        const SealRun dry = Tool.Run(L"create --hall " + Hall() + L" --dry-run " + c.Arguments);
        EXPECT_EQ(c.ExitCode, dry.ExitCode) << dry.Err;
        EXPECT_EQ(c.Said, dry.Out);
        ExpectSameFiles(before, SnapshotTreeWithTimes(HallDir.Path()), c.Name);
        const SealRun real = Tool.Run(L"create --hall " + Hall() + L" " + c.Arguments);
        EXPECT_EQ(c.ExitCode, real.ExitCode) << real.Err;
        // One line a file it wrote, where the dry run said it would write one.
        EXPECT_EQ(static_cast<size_t>(std::count_if(
                      c.Said.begin(), c.Said.end(),
                      [](const std::string& line) { return line.rfind("would write ", 0) == 0; })),
                  real.Out.size());
    }
    // With JSON, one "planned" line a file, and the summary of a run that wrote nothing.
    for (size_t i = 0; i < manifests.size(); ++i)
        WriteBytes(manifests[i], sealed[i]);
    DeleteIfPresent(HallDir / L"RevuvIrezSeal.ini");
    const FileTree before = SnapshotTreeWithTimes(HallDir.Path());
    const SealRun json = Tool.Run(L"create --hall " + Hall() + L" --dry-run --exclude Tools --format json");
    EXPECT_EQ(0u, json.ExitCode) << json.Err;
    const std::vector<Fields> planned = LinesOfType(json, L"planned");
    ASSERT_EQ(3u, planned.size());
    EXPECT_EQ(L"unchanged", planned[0].at("change"));
    EXPECT_EQ(L"changed", planned[1].at("change"));
    EXPECT_EQ(L"policy", planned[2].at("kind"));
    const std::vector<Fields> summary = LinesOfType(json, L"summary");
    ASSERT_EQ(1u, summary.size());
    EXPECT_EQ(L"0", summary[0].at("written"));
    ExpectSameFiles(before, SnapshotTreeWithTimes(HallDir.Path()), "the JSON dry run");
}

TEST_F(SealJournalTest, LeftoversBesideAHallWithoutItsManifestAreDamageNotAnUnusableHall)
{
    LayOutChessHall();
    // What a first seal of the hall left when it was killed while writing: no manifest yet.
    WriteText(Manifest() + L".partial", "cut short");
    const SealRun verified = Tool.Run(L"verify --hall " + Hall() + L" --format json");
    EXPECT_EQ(1u, verified.ExitCode) << verified.Err;
    const std::vector<Fields> leftovers = LinesOfType(verified, L"leftover");
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(L"LEFTOVER", leftovers[0].at("status"));
    EXPECT_EQ(Manifest() + L".partial", leftovers[0].at("file"));

    const SealRun repaired = Tool.Run(L"repair --hall " + Hall());
    EXPECT_EQ(0u, repaired.ExitCode) << repaired.Err;
    EXPECT_EQ((Lines{"removed the leftover " + Narrow(Manifest()) + ".partial"}), repaired.Out);
    // Settled, the hall is one without a manifest again: damage, with no leftover named any more.
    const SealRun settled = Tool.Run(L"verify --hall " + Hall() + L" --format json");
    EXPECT_EQ(1u, settled.ExitCode) << settled.Err;
    EXPECT_TRUE(LinesOfType(settled, L"leftover").empty());
    EXPECT_EQ(1u, LinesOfType(settled, L"manifest").size());
}

// create --dir takes the lock of its folder and keeps its journal there, as create --hall does: verify
// --dir names what an interrupted one left, beside the manifest it checks or beside another of the hall's
// files, in text and JSON, also when the manifest itself is the one cut short.
TEST_F(SealJournalTest, VerifyDirNamesWhatAnInterruptedCreateOfItsFolderLeft)
{
    LayOutChessHall();
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const std::wstring verify = L"verify --dir " + Hall() + L" --strict";
    ASSERT_EQ(0u, Tool.Run(verify).ExitCode);
    const std::wstring game = HallDir / L"Chess\\GameSeal.dat";
    const std::wstring games =
        L"verify --dir " + Quoted(HallDir / L"Chess") + L" --tag Chess --file " + Quoted(game) + L" --strict";
    ASSERT_EQ(0u, Tool.Run(games).ExitCode);
    struct Row
    {
        const char* Name;
        std::wstring Left;
        std::wstring Run;
    } rows[] = {
        {"beside the manifest checked", Manifest() + L".previous", verify},
        {"beside another file of the hall", game + L".partial", verify},
        {"beside a game's manifest checked by --file", game + L".partial", games},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        WriteText(row.Left, "left by a killed run");
        const SealRun text = Tool.Run(row.Run);
        EXPECT_EQ(1u, text.ExitCode) << text.Err;
        EXPECT_TRUE(std::find(text.Out.begin(), text.Out.end(), "LEFTOVER " + Narrow(row.Left)) !=
                    text.Out.end())
            << text.Err;
        const SealRun json = Tool.Run(row.Run + L" --format json");
        EXPECT_EQ(1u, json.ExitCode) << json.Err;
        const std::vector<Fields> leftovers = LinesOfType(json, L"leftover");
        ASSERT_EQ(1u, leftovers.size());
        EXPECT_EQ(row.Left, leftovers[0].at("file"));
        ASSERT_TRUE(DeleteFileW(row.Left.c_str()));
    }
    // A journal of a run killed before its commit point, with the manifest cut short: both are named.
    const std::vector<uint8_t> sealed = ReadBytes(Manifest());
    WriteBytes(Manifest(), std::vector<uint8_t>(sealed.begin(), sealed.begin() + 40));
    WriteText(HallDir / L"RevuvIrezSeal.journal", "RevuvIrezSeal journal 1\nprepared\n");
    const SealRun cut = Tool.Run(verify + L" --format json");
    EXPECT_EQ(1u, cut.ExitCode) << cut.Err;
    ASSERT_EQ(1u, LinesOfType(cut, L"leftover").size());
    EXPECT_EQ(L"UNFINISHED", LinesOfType(cut, L"leftover")[0].at("status"));
    EXPECT_EQ(1u, LinesOfType(cut, L"manifest").size());
}

TEST_F(SealJournalTest, EveryRunThatWritesTheHallIsRefusedWhileAnotherHoldsItsLock)
{
    LayOutChessHall();
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    CopyFileTo(Library(), HallDir / L"Chess\\new.dll");
    const std::wstring lock = HallDir / L"RevuvIrezSeal.lock";
    const std::wstring runs[] = {
        L"create --hall " + Hall() + L" --exclude Tools",
        L"create --hall " + Hall() + L" --dry-run",
        L"create --dir " + Hall() + L" --tag RevuvIrez --scan",
        L"repair --hall " + Hall(),
    };
    {
        // Held as a run holds it: others may read it, no one may write it.
        WriteText(lock, "process 4242\n");
        const HeldFile held(lock, FILE_SHARE_READ);
        const FileTree before = SnapshotTreeWithTimes(HallDir.Path());
        for (const std::wstring& arguments : runs)
        {
            SCOPED_TRACE(Narrow(arguments));
            const SealRun run = Tool.Run(arguments);
            EXPECT_EQ(3u, run.ExitCode) << run.Err;
            EXPECT_TRUE(Contains(run.Err, "the hall is busy: process 4242 holds the lock " + Narrow(lock)))
                << run.Err;
            EXPECT_TRUE(run.Out.empty()) << run.Out.front();
            ExpectSameFiles(before, SnapshotTreeWithTimes(HallDir.Path()), Narrow(arguments));
        }
    }
    // The file a holder that the system could not clean up after left is no lock: it is taken over.
    const SealRun run = Tool.Run(runs[0]);
    EXPECT_EQ(0u, run.ExitCode) << run.Err;
    EXPECT_EQ((Lines{"Chess.dll", "new.dll"}), DumpedPaths(Tool, HallDir / L"Chess\\GameSeal.dat"));
    EXPECT_FALSE(FileExists(lock));
}
