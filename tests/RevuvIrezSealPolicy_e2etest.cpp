// The sealing tool's policy file: create --hall and verify --hall agree on what a hall leaves out, so
// that a hall just sealed passes verify --hall --strict, the installed one too; files no record can
// protect are UNPROTECTABLE, not UNLISTED; a policy file that cannot be read stops both commands; and
// the policy file is written all or none with the manifests.
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

// The statuses of verify's file lines, "TAG: STATUS PATH" each, in their order.
std::vector<std::string> FileVerdicts(const SealRun& run)
{
    std::vector<std::string> verdicts;
    for (const Fields& fields : LinesOfType(run, L"file"))
        verdicts.push_back(Narrow(fields.at("tag") + L": " + fields.at("status") + L" " + fields.at("path")));
    return verdicts;
}

// A hall with the game Chess: Common\Scribo.dll and Chess\Chess.dll, both protectable.
class SealPolicyTest : public SealHallFixture
{
protected:
    void SetUp() override { LayOutChessHall(); }

    std::wstring Policy() const { return HallDir / L"RevuvIrezSeal.ini"; }
};

// One hall to seal: what it holds beyond the base, the policy file before, the patterns given, and what
// verify must then say.
struct SealedHallCase
{
    const char* Name;
    std::vector<std::pair<std::wstring, std::wstring>> Files; // test library, path below the hall
    const char* PolicyBefore;                                 // nullptr: no policy file
    std::vector<std::wstring> Excludes;
    std::vector<std::wstring> UnitedPatterns; // what verify names as left out, in order
    const char* PolicyAfter;                  // the policy file's bytes after create; nullptr: none
    std::vector<std::string> Unprotectable;   // "TAG: PATH" of each UNPROTECTABLE line, in order
};

TEST_F(SealPolicyTest, AHallJustSealedByCreateHallPassesStrictVerify)
{
    ASSERT_TRUE(FileExists(Wide64())) << "no 64-bit test library: the x86-64 mingw-w64 compiler is missing";
    const char* header =
        "; The sealing policy of this hall, read by RevuvIrezSeal create --hall and verify --hall";
    const SealedHallCase cases[] = {
        {"patterns given, no policy file before: the policy file holds them",
         {{Library(), L"Tools\\tool.dll"},
          {Library(), L"Redist\\x64\\vc.dll"},
          {Library(), L"Chess\\Tools\\t.dll"}},
         nullptr,
         {L"tools", L"Redist/x64"},
         {L"tools", L"Redist/x64"},
         "[Exclude]\r\nPattern=tools\r\nPattern=Redist/x64\r\n",
         {}},
        {"files no record can protect, in the hall and in a game",
         {{ResourceOnly(), L"Lang\\ResourceOnly.dll"},
          {Forwarder(), L"Forwarder.dll"},
          {Wide64(), L"Bin64\\Wide64.dll"},
          {Forwarder(), L"Chess\\Forward.dll"}},
         nullptr,
         {},
         {},
         nullptr,
         {"RevuvIrez: Bin64\\Wide64.dll", "RevuvIrez: Forwarder.dll", "RevuvIrez: Lang\\ResourceOnly.dll",
          "Chess: Forward.dll"}},
        {"a policy file before and patterns given: the union is written, the file's own lines kept",
         {{Library(), L"Tools\\tool.dll"},
          {Library(), L"Bin\\x.tmp.dll"},
          {Library(), L"Chess\\Extra\\e.dll"}},
         "; kept by hand\n[Exclude]\nPattern = Tools\n",
         {L"*.tmp.dll", L"Tools", L"Extra"},
         {L"Tools", L"*.tmp.dll", L"Extra"},
         "; kept by hand\n[Exclude]\nPattern = Tools\nPattern=*.tmp.dll\r\nPattern=Extra\r\n",
         {}},
        {"a policy file before and no patterns given: the file is read and left as it is",
         {{Library(), L"Chess\\Extra\\e.dll"},
          {ResourceOnly(), L"Chess\\Extra\\r.dll"},
          {ResourceOnly(), L"r.dll"}},
         "\xEF\xBB\xBF[exclude]\r\n# the game's extras\r\npattern=**/Extra\r\n\r\nPattern=Extra",
         {},
         {L"**/Extra", L"Extra"},
         "\xEF\xBB\xBF[exclude]\r\n# the game's extras\r\npattern=**/Extra\r\n\r\nPattern=Extra",
         {"RevuvIrez: r.dll"}},
    };
    for (const SealedHallCase& test : cases)
    {
        SCOPED_TRACE(test.Name);
        TempDir folder;
        CopyTree(HallDir.Path(), folder.Path());
        const std::wstring hall = Quoted(folder.Path());
        const std::wstring policy = folder / L"RevuvIrezSeal.ini";
        for (const auto& file : test.Files)
            CopyFileTo(file.first, folder / file.second);
        if (test.PolicyBefore != nullptr)
            WriteText(policy, test.PolicyBefore);
        std::wstring excludes;
        for (const std::wstring& pattern : test.Excludes)
            excludes += L" --exclude " + Quoted(pattern);

        const SealRun created = Tool.Run(L"create --hall " + hall + L" --deterministic" + excludes);
        ASSERT_EQ(0u, created.ExitCode) << created.Err;
        if (test.PolicyAfter == nullptr)
            EXPECT_FALSE(FileExists(policy)) << "a policy file without patterns";
        else
        {
            std::string expected = test.PolicyAfter;
            if (test.PolicyBefore == nullptr)
            {
                const std::string written = ReadText(policy);
                EXPECT_EQ(0u, written.find(header)) << written;
                expected = written.substr(0, written.find("[Exclude]")) + expected;
            }
            EXPECT_EQ(expected, ReadText(policy));
        }
        // A line for each manifest, and one for the policy file when the patterns given added to it.
        const bool policyWritten =
            test.PolicyAfter != nullptr &&
            (test.PolicyBefore == nullptr || std::string(test.PolicyBefore) != test.PolicyAfter);
        EXPECT_EQ(policyWritten ? 3u : 2u, created.Out.size());

        const SealRun strict = Tool.Run(L"verify --hall " + hall + L" --strict");
        EXPECT_EQ(0u, strict.ExitCode) << strict.Err;
        const SealRun json = Tool.Run(L"verify --hall " + hall + L" --format json");
        EXPECT_EQ(0u, json.ExitCode) << json.Err;
        std::vector<std::string> unprotectable;
        for (const Fields& fields : LinesOfType(json, L"file"))
        {
            const std::wstring& status = fields.at("status");
            EXPECT_TRUE(status == L"OK" || status == L"UNPROTECTABLE") << Narrow(fields.at("path"));
            if (status != L"UNPROTECTABLE")
                continue;
            unprotectable.push_back(Narrow(fields.at("tag") + L": " + fields.at("path")));
            const std::string detail = Narrow(fields.count("detail") != 0 ? fields.at("detail") : L"");
            EXPECT_TRUE(
                Contains(detail, Contains(unprotectable.back(), "Wide64") ? "PE32+" : "no code section"))
                << unprotectable.back() << ": " << detail;
        }
        EXPECT_EQ(test.Unprotectable, unprotectable);
        std::vector<std::wstring> united;
        for (const Fields& fields : LinesOfType(json, L"exclude"))
        {
            united.push_back(fields.at("pattern"));
            EXPECT_EQ(policy, fields.at("source")) << Narrow(united.back()); // verify was given none
        }
        EXPECT_EQ(test.UnitedPatterns, united);
        const std::vector<Fields> summary = LinesOfType(json, L"summary");
        ASSERT_EQ(1u, summary.size());
        EXPECT_EQ(L"0", summary[0].at("warnings"));

        // Without its policy file, verify sees what create left out as UNLISTED: the file is what carries
        // the choice.
        if (test.PolicyAfter != nullptr)
        {
            ASSERT_TRUE(DeleteFileW(policy.c_str()));
            const SealRun bare = Tool.Run(L"verify --hall " + hall + L" --format json");
            const std::vector<std::string> verdicts = FileVerdicts(bare);
            EXPECT_TRUE(std::any_of(verdicts.begin(), verdicts.end(), [](const std::string& verdict) {
                return Contains(verdict, "UNLISTED");
            })) << bare.Out.size();
            EXPECT_EQ(1u, Tool.Run(L"verify --hall " + hall + L" --strict").ExitCode);
        }
    }
}

TEST_F(SealPolicyTest, APolicyFileThatCannotBeReadStopsCreateAndVerify)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const Bytes sealed = ReadBytes(HallDir / L"RevuvIrezSeal.dat");
    CopyFileTo(Library(), HallDir / L"Bin\\new.dll"); // create would take it in
    const struct
    {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"UTF-16", std::string("\xFF\xFE[\0E\0]\0", 8), "UTF-16"},
        {"not UTF-8", "[Exclude]\nPattern=\xC3(\n", "not UTF-8"},
        {"another section", "[Exclude]\nPattern=a\n[Include]\nPattern=b\n", "[Include]"},
        {"a pattern before the section", "Pattern=a\n[Exclude]\n", "Pattern=a"},
        {"another key", "[Exclude]\nExclude=a\n", "Exclude=a"},
        {"an empty pattern", "[Exclude]\nPattern= \n", "empty pattern"},
        {"a line without =", "[Exclude]\nTools\n", "Tools"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.Name);
        WriteBytes(Policy(), Bytes(test.Bytes.begin(), test.Bytes.end()));
        const SealRun created = Tool.Run(L"create --hall " + Hall() + L" --exclude Tools");
        EXPECT_EQ(2u, created.ExitCode);
        EXPECT_TRUE(Contains(created.Err, Narrow(Policy())) && Contains(created.Err, test.Reason) &&
                    Contains(created.Err, "nothing was written"))
            << created.Err;
        EXPECT_EQ(sealed, ReadBytes(HallDir / L"RevuvIrezSeal.dat"));
        EXPECT_EQ(test.Bytes, ReadText(Policy()));
        const SealRun verified = Tool.Run(L"verify --hall " + Hall());
        EXPECT_EQ(2u, verified.ExitCode);
        EXPECT_TRUE(Contains(verified.Err, Narrow(Policy())) && Contains(verified.Err, test.Reason))
            << verified.Err;
        EXPECT_TRUE(verified.Out.empty());
    }

    // A pattern that a Pattern= line cannot hold as given is refused before anything is written.
    ASSERT_TRUE(DeleteFileW(Policy().c_str()));
    const SealRun spaced = Tool.Run(L"create --hall " + Hall() + L" --exclude \"Tools \"");
    EXPECT_EQ(2u, spaced.ExitCode);
    EXPECT_TRUE(Contains(spaced.Err, "cannot be kept in " + Narrow(Policy()))) << spaced.Err;
    EXPECT_FALSE(FileExists(Policy()));
    EXPECT_EQ(sealed, ReadBytes(HallDir / L"RevuvIrezSeal.dat"));
}

TEST_F(SealPolicyTest, ThePolicyFileIsWrittenAllOrNoneWithTheManifests)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const std::vector<std::wstring> manifests = {HallDir / L"RevuvIrezSeal.dat",
                                                 HallDir / L"Chess\\GameSeal.dat"};
    std::vector<Bytes> before;
    for (const std::wstring& manifest : manifests)
        before.push_back(ReadBytes(manifest));
    WriteText(Policy(), "[Exclude]\nPattern=Tools\n");
    CopyFileTo(Library(), HallDir / L"Tools\\tool.dll"); // what the policy file leaves out
    CopyFileTo(Library(), HallDir / L"Bin\\new.dll");
    CopyFileTo(Library(), HallDir / L"Chess\\new.dll");
    CopyFileTo(Library(), HallDir / L"Chess\\Extra\\extra.dll");
    const std::wstring create = L"create --hall " + Hall() + L" --exclude Extra";
    {
        // Another holder of the policy file lets the tool read it but not replace it.
        const HeldFile held(Policy(), FILE_SHARE_READ);
        ASSERT_TRUE(held.Held());
        const SealRun run = Tool.Run(create);
        EXPECT_EQ(2u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, Narrow(Policy())) && Contains(run.Err, "no manifest was changed"))
            << run.Err;
        EXPECT_TRUE(run.Out.empty()) << run.Out.front();
        ExpectLeftAsBefore(manifests, before);
        EXPECT_EQ("[Exclude]\nPattern=Tools\n", ReadText(Policy()));
        EXPECT_FALSE(FileExists(Policy() + L".partial"));
    }

    // A manifest that cannot be replaced keeps the policy file as it was too.
    {
        const HeldFile held(manifests[1], FILE_SHARE_READ);
        ASSERT_TRUE(held.Held());
        const SealRun run = Tool.Run(create);
        EXPECT_EQ(2u, run.ExitCode);
        EXPECT_EQ("[Exclude]\nPattern=Tools\n", ReadText(Policy()));
        EXPECT_FALSE(FileExists(Policy() + L".partial"));
        EXPECT_FALSE(FileExists(Policy() + L".previous"));
        EXPECT_EQ(before[0], ReadBytes(manifests[0]));
    }

    const SealRun again = Tool.Run(create);
    ASSERT_EQ(0u, again.ExitCode) << again.Err;
    EXPECT_EQ((std::vector<std::string>{"sealed 2 files into " + Narrow(manifests[0]),
                                        "sealed 2 files into " + Narrow(manifests[1]),
                                        "wrote the exclusion patterns (2) to " + Narrow(Policy())}),
              again.Out);
    EXPECT_EQ("[Exclude]\nPattern=Tools\nPattern=Extra\r\n", ReadText(Policy()));
    EXPECT_EQ(0u, Tool.Run(L"verify --hall " + Hall() + L" --strict").ExitCode);

    // The same patterns again add nothing: the policy file is left as it is.
    const SealRun same = Tool.Run(create + L" --exclude Tools");
    ASSERT_EQ(0u, same.ExitCode) << same.Err;
    EXPECT_EQ(2u, same.Out.size());
    EXPECT_EQ("[Exclude]\nPattern=Tools\nPattern=Extra\r\n", ReadText(Policy()));
}

TEST(SealPolicyInstalled, TheInstalledHallPassesStrictVerifyAndStaysSoWhenSealedAsAWhole)
{
    SealTool tool;
    const std::wstring staged = StagedHallDir();
    const SealRun verified = tool.Run(L"verify --hall " + Quoted(staged) + L" --strict --format json");
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    std::vector<std::wstring> left;
    for (const Fields& fields : LinesOfType(verified, L"exclude"))
        left.push_back(fields.at("pattern"));
    EXPECT_EQ((std::vector<std::wstring>{L"RevuvIrezHall.exe", L"RevuvIrezSeal.exe", L"Uninstall.exe"}),
              left);
    for (const std::string& verdict : FileVerdicts(verified))
        EXPECT_TRUE(Contains(verdict, ": OK ")) << verdict;

    // verify's own patterns join the policy file's, each once, and say where they came from.
    const SealRun joined = tool.Run(L"verify --hall " + Quoted(staged) +
                                    L" --format json --exclude RevuvIrezSeal.exe --exclude Extra");
    EXPECT_EQ(0u, joined.ExitCode) << joined.Err;
    std::vector<std::string> sources;
    for (const Fields& fields : LinesOfType(joined, L"exclude"))
        sources.push_back(Narrow(fields.at("pattern") + L" " + fields.at("source")));
    const std::string policyFile = Narrow(staged + L"\\RevuvIrezSeal.ini");
    EXPECT_EQ((std::vector<std::string>{"RevuvIrezHall.exe " + policyFile, "RevuvIrezSeal.exe " + policyFile,
                                        "Uninstall.exe " + policyFile, "Extra --exclude"}),
              sources);

    // Sealed again by create --hall, the hall keeps its policy file and still passes.
    TempDir copy;
    CopyTree(staged, copy.Path());
    const std::string policy = ReadText(copy / L"RevuvIrezSeal.ini");
    const SealRun created = tool.Run(L"create --hall " + Quoted(copy.Path()) + L" --deterministic");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    EXPECT_EQ(policy, ReadText(copy / L"RevuvIrezSeal.ini"));
    EXPECT_EQ(0u, tool.Run(L"verify --hall " + Quoted(copy.Path()) + L" --strict").ExitCode);
}

} // namespace
