// The sealing tool's --format json, the real tool on real halls: every command's output names its schema
// first and ends with its outcome, every failure and warning has a line of its own that the summary
// counts, and the lines of manifests cut short, of records with an empty path and of patterns that
// leave out nothing say what text says.
#include "ManifestFixtures.h"
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

// A hall with the game Chess and one more library, sealed as create --hall seals it.
class SealJsonTest : public SealHallFixture
{
protected:
    void SetUp() override
    {
        LayOutChessHall();
        CopyFileTo(Library(), HallDir / L"Bin\\k.dll");
        ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    }

    // Writes the hall manifest with records of these paths (each measured from the file at the path,
    // or from Bin\k.dll when there is none), its body cut by cut bytes at the end.
    void WriteHallManifest(const std::vector<std::wstring>& paths, size_t cut)
    {
        std::vector<RevuvIrez::ManifestRecord> records;
        for (const std::wstring& path : paths)
        {
            const std::wstring file =
                !path.empty() && FileExists(HallDir / path) ? HallDir / path : HallDir / L"Bin\\k.dll";
            ManifestFixtures::AppendMeasuredRecord(file, path, records);
        }
        std::vector<uint8_t> body;
        ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", RevuvIrez::ManifestVersion, records, body));
        body.resize(body.size() - cut);
        ManifestFixtures::WriteSealedBody(Manifest(), body);
    }

    std::wstring Policy() const { return HallDir / L"RevuvIrezSeal.ini"; }
};

// How many of lines count as counts says ("failure", "warning").
size_t Counted(const std::vector<Fields>& lines, const wchar_t* counts)
{
    size_t found = 0;
    for (const Fields& fields : lines)
        found += fields.count("counts") != 0 && fields.at("counts") == counts ? 1 : 0;
    return found;
}

TEST_F(SealJsonTest, EveryCommandNamesTheSchemaFirstAndEndsWithItsOutcome)
{
    const std::wstring hallManifest = Manifest();
    const struct
    {
        const char* Name;
        std::function<void()> Change; // what is done to the hall first
        std::wstring Arguments;       // --format json is added
        const wchar_t* Command;       // the run line's, null for none
        DWORD ExitCode;
        std::vector<std::wstring> Types; // the type of every line, in order
    } cases[] = {
        {"create by name",
         {},
         L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin\\k.dll",
         L"create",
         0,
         {L"run", L"written", L"summary"}},
        {"create --scan",
         {},
         L"create --dir " + Hall() + L" --tag RevuvIrez --scan",
         L"create",
         0,
         {L"run", L"written", L"summary"}},
        {"create --hall with a pattern to keep",
         {},
         L"create --hall " + Hall() + L" --exclude Bin",
         L"create",
         0,
         {L"run", L"written", L"written", L"written", L"summary"}},
        {"create that cannot seal",
         {},
         L"create --dir " + Hall() + L" --tag RevuvIrez Gone.dll",
         L"create",
         2,
         {L"run", L"error"}},
        {"dump",
         {},
         L"dump --file " + Quoted(hallManifest),
         L"dump",
         0,
         {L"run", L"head", L"record", L"record", L"summary"}},
        {"dump of a body cut short",
         [this] {
             WriteHallManifest({L"Common\\Scribo.dll", L"Bin\\k.dll"}, 5);
         },
         L"dump --file " + Quoted(hallManifest),
         L"dump",
         1,
         {L"run", L"head", L"record", L"manifest", L"summary"}},
        {"dump of a file that is no manifest",
         [this] { WriteText(Manifest(), "no manifest"); },
         L"dump --file " + Quoted(hallManifest),
         L"dump",
         1,
         {L"run", L"manifest", L"summary"}},
        {"verify --dir of a body cut short",
         [this] {
             WriteHallManifest({L"Common\\Scribo.dll", L"Bin\\k.dll"}, 5);
         },
         L"verify --dir " + Hall(),
         L"verify",
         1,
         {L"run", L"file", L"manifest", L"summary"}},
        {"verify --hall of a body cut short",
         [this] {
             WriteHallManifest({L"Common\\Scribo.dll", L"Bin\\k.dll"}, 5);
         },
         L"verify --hall " + Hall(),
         L"verify",
         1,
         {L"run", L"file", L"manifest", L"file", L"file", L"summary"}},
        {"verify --hall without a hall manifest",
         [this] { DeleteIfPresent(Manifest()); },
         L"verify --hall " + Hall(),
         L"verify",
         1,
         {L"run", L"manifest", L"summary"}},
        {"verify --hall of a missing hall",
         {},
         L"verify --hall " + Quoted(HallDir / L"None"),
         L"verify",
         2,
         {L"run", L"error"}},
        {"an unknown command", {}, L"seal", nullptr, 2, {L"run", L"error"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.Change)
            c.Change();
        const SealRun run = Tool.Run(c.Arguments + L" --format json");
        EXPECT_EQ(c.ExitCode, run.ExitCode) << run.Err;
        std::vector<Fields> lines;
        std::vector<std::wstring> types;
        for (const std::string& line : run.Out)
        {
            lines.push_back(ParseJsonLine(line));
            types.push_back(lines.back().count("type") != 0 ? lines.back().at("type") : L"(none)");
        }
        EXPECT_EQ(c.Types, types);
        ASSERT_FALSE(lines.empty());
        Fields first = {{"schema", L"revuvirez-seal/1"}, {"type", L"run"}};
        if (c.Command != nullptr)
            first["command"] = c.Command;
        EXPECT_EQ(first, lines.front());
        const Fields& last = lines.back();
        EXPECT_EQ(std::to_wstring(c.ExitCode), last.at("exitCode"));
        // Every failure and every warning the summary counts is a line of its own.
        if (last.at("type") == L"summary" && last.count("failures") != 0)
        {
            EXPECT_EQ(std::to_wstring(Counted(lines, L"failure")), last.at("failures"));
        }
        if (last.at("type") == L"summary" && last.count("ok") != 0)
        {
            EXPECT_EQ(std::to_wstring(Counted(lines, L"warning")), last.at("warnings"));
        }

        DeleteIfPresent(Policy());
        ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    }
}

TEST_F(SealJsonTest, ABodyCutShortIsAFailureOfItsOwnLineAfterTheRecordsRead)
{
    WriteHallManifest({L"Common\\Scribo.dll", L"Bin\\k.dll"}, 5);
    const std::string early = "ends early: 1 of 2 records read";
    for (const std::wstring& command : {L"verify --dir " + Hall(), L"verify --hall " + Hall()})
    {
        SCOPED_TRACE(Narrow(command));
        const SealRun json = Tool.Run(command + L" --format json");
        EXPECT_EQ(1u, json.ExitCode);
        const std::vector<Fields> failed = LinesOfType(json, L"manifest");
        ASSERT_EQ(1u, failed.size());
        EXPECT_EQ(L"MANIFEST-FAILED", failed[0].at("status"));
        EXPECT_EQ(L"failure", failed[0].at("counts"));
        EXPECT_EQ(Manifest(), failed[0].at("file"));
        EXPECT_TRUE(Contains(Narrow(failed[0].at("detail")), early)) << Narrow(failed[0].at("detail"));
        // The record before the end is checked all the same.
        const std::vector<Fields> files = LinesOfType(json, L"file");
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(L"Common\\Scribo.dll", files[0].at("path"));
        EXPECT_EQ(L"OK", files[0].at("status"));

        // In text, the same line, and the reason on the standard error.
        const SealRun text = Tool.Run(command);
        EXPECT_EQ(1u, text.ExitCode);
        const std::string prefix = command.compare(0, 12, L"verify --hal") == 0 ? "RevuvIrez: " : "";
        EXPECT_TRUE(HasLine(text.Out, prefix + "MANIFEST-FAILED " + Narrow(Manifest()))) << text.Err;
        EXPECT_TRUE(Contains(text.Err, early)) << text.Err;
    }

    const SealRun dumped = Tool.Run(L"dump --file " + Quoted(Manifest()) + L" --format json");
    EXPECT_EQ(1u, dumped.ExitCode);
    ASSERT_EQ(1u, LinesOfType(dumped, L"record").size());
    const std::vector<Fields> failed = LinesOfType(dumped, L"manifest");
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(L"RevuvIrez", failed[0].at("tag"));
    EXPECT_TRUE(Contains(Narrow(failed[0].at("detail")), early)) << Narrow(failed[0].at("detail"));
    EXPECT_EQ((Fields{{"type", L"summary"}, {"records", L"1"}, {"failures", L"1"}, {"exitCode", L"1"}}),
              ParseJsonLine(dumped.Out.back()));
}

TEST_F(SealJsonTest, ARecordWithAnEmptyPathKeepsItsPathKey)
{
    WriteHallManifest({L"Common\\Scribo.dll", L""}, 0);
    const SealRun verified = Tool.Run(L"verify --dir " + Hall() + L" --format json");
    const std::vector<Fields> files = LinesOfType(verified, L"file");
    ASSERT_EQ(2u, files.size());
    ASSERT_EQ(1u, files[1].count("path")) << "the empty path's key is missing";
    EXPECT_EQ(L"", files[1].at("path"));
    EXPECT_EQ(L"UNREACHABLE", files[1].at("status"));
    EXPECT_EQ(L"warning", files[1].at("counts"));

    const std::vector<Fields> records =
        LinesOfType(Tool.Run(L"dump --file " + Quoted(Manifest()) + L" --format json"), L"record");
    ASSERT_EQ(2u, records.size());
    ASSERT_EQ(1u, records[1].count("path"));
    EXPECT_EQ(L"", records[1].at("path"));
}

TEST_F(SealJsonTest, PatternsThatLeaveOutNothingAreWarningsNamedByTheirSourceThatStrictCounts)
{
    // The policy file's own patterns: one that leaves out Bin, one that leaves out nothing, and one that
    // may leave out nothing.
    const auto writePolicy = [this] {
        WriteText(Policy(), "[Exclude]\r\nPattern=Bin\r\nPattern=Redist\r\nIfPresent=Uninstall.exe\r\n");
    };
    const std::wstring hall = L"verify --hall " + Hall();
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        std::vector<std::pair<std::wstring, std::wstring>> Unused; // pattern, source
        DWORD Strict;                                              // verify's exit code under --strict
    } cases[] = {
        {"the policy file's", hall, {{L"Redist", Policy()}}, 1},
        {"the policy file's and the command line's",
         hall + L" --exclude none.dll --exclude Chess.dll",
         {{L"Redist", Policy()}, {L"none.dll", L"--exclude"}},
         1},
        // A pattern that leaves out only what another also leaves out still leaves it out.
        {"one that another covers", hall + L" --exclude Bi?", {{L"Redist", Policy()}}, 1},
        {"create --hall",
         L"create --hall " + Hall() + L" --exclude none.dll",
         {{L"Redist", Policy()}, {L"none.dll", L"--exclude"}},
         0},
        {"create --scan, which reads no policy file",
         L"create --dir " + Hall() + L" --tag RevuvIrez --scan --exclude none.dll",
         {{L"none.dll", L"--exclude"}},
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const bool verify = c.Arguments.compare(0, 6, L"verify") == 0;
        // create --hall adds the patterns given to the policy file: each run starts from the same one.
        writePolicy();
        const SealRun json = Tool.Run(c.Arguments + L" --format json");
        EXPECT_EQ(0u, json.ExitCode) << json.Err;
        std::vector<std::pair<std::wstring, std::wstring>> unused;
        for (const Fields& fields : LinesOfType(json, L"pattern"))
        {
            unused.emplace_back(fields.at("pattern"), fields.at("source"));
            EXPECT_EQ(L"UNUSED", fields.at("status"));
            EXPECT_EQ(L"warning", fields.at("counts"));
        }
        EXPECT_EQ(c.Unused, unused);
        EXPECT_EQ(std::to_wstring(c.Unused.size()), ParseJsonLine(json.Out.back()).at("warnings"));

        // In text, a warning on the standard error for each, named by its source.
        writePolicy();
        const SealRun text = Tool.Run(c.Arguments);
        EXPECT_EQ(c.Unused.size(), Occurrences(text.Err, "left out nothing")) << text.Err;
        for (const auto& [pattern, source] : c.Unused)
        {
            const std::string named = source == L"--exclude"
                                          ? "warning: --exclude \"" + Narrow(pattern) + "\" left out nothing"
                                          : "warning: the pattern \"" + Narrow(pattern) + "\" of " +
                                                Narrow(source) + " left out nothing";
            EXPECT_TRUE(Contains(text.Err, named)) << text.Err;
        }
        if (verify)
        {
            EXPECT_EQ(0u, text.ExitCode) << text.Err;
            EXPECT_EQ(c.Strict, Tool.Run(c.Arguments + L" --strict").ExitCode);
        }
    }

    // Every pattern leaving out something: --strict passes.
    CopyFileTo(Library(), HallDir / L"Redist\\vc.dll");
    writePolicy();
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const SealRun strict = Tool.Run(hall + L" --strict");
    EXPECT_EQ(0u, strict.ExitCode) << strict.Err;
    EXPECT_FALSE(Contains(strict.Err, "left out nothing")) << strict.Err;
}

} // namespace
