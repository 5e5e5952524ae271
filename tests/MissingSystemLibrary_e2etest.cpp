// A platform library that the system folder lacks fails only the step that needs it: test builds of the
// host and the sealing tool look for bcrypt, gdiplus or version under a name that no system folder holds,
// and each, installed into a test hall, still runs the hall to its end with exit code 0.
#include "SealTool.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// A copy of the installed hall whose host is the test build that lacks library.
class MissingLibraryHall : public ::testing::Test
{
protected:
    void UseHostWithout(const std::wstring& library)
    {
        CopyFileTo(ExeDir() + L"\\RevuvIrezHall_no_" + library + L".exe", Hall.Host());
        TraceTrustCheck(Hall);
    }

    // Whether the run went through the component's run and the framework's teardown.
    static void ExpectWholeRun(const InstalledHall::Result& result)
    {
        EXPECT_EQ(0u, result.ExitCode);
        EXPECT_TRUE(Contains(result.Journal, L"Kickoff Run []")) << "the component did not run";
        EXPECT_TRUE(Contains(result.Journal, L"Kickoff RunEnd"));
        EXPECT_TRUE(Contains(result.Journal, L"MorixFact MorixSetDllSafe 0"))
            << "the run did not reach its end";
    }

    TempDir Records;
    InstalledHall Hall;
};

// Without the digest nothing can be verified, and that is never taken for a match: each checked library
// is reported as a failed analysis, with its two trust-log lines and a prompt, and the run goes on with
// the prompt's answer as it does for a file that cannot be read.
TEST_F(MissingLibraryHall, NoDigestFailsEachCheckAsAFailedAnalysis)
{
    UseHostWithout(L"bcrypt");
    MakeDirs(Hall.TrustLogDir()); // the host writes the trust log only into a folder that exists
    const InstalledHall::Result result = Hall.Run();
    ExpectWholeRun(result);
    EXPECT_EQ(2u, result.Prompts.size()) << "one prompt for each checked library";
    EXPECT_FALSE(HasLineWith(result.HostLines, "PE Md5 Matched"));
    for (const char* library : {"\\Scribo.dll; ", "\\MorixFact.dll; "})
    {
        SCOPED_TRACE(library);
        EXPECT_TRUE(HasLineWith(result.HostLines, std::string(library) + "Analyze PE Failed"));
        EXPECT_TRUE(HasLineWith(result.HostLines, std::string(library) + "Click Cancel Btn"));
    }
    const std::string scribo = TrustMessagePrefix(L"CMain2", Hall / L"Common\\Scribo.dll");
    const std::string morixFact = TrustMessagePrefix(L"morixpointer_t", Hall / L"MorixFact.dll");
    EXPECT_EQ((std::vector<std::string>{scribo + " Analyze PE Failed", scribo + " MD5 match failed",
                                        morixFact + " Analyze PE Failed", morixFact + " MD5 match failed"}),
              TrustLogMessages(Hall));
}

// GDI+ is only prepared for the components: without it the host does not start it, and neither does it
// shut down a start that never happened. Nothing else of the run changes.
TEST_F(MissingLibraryHall, NoGdiplusSkipsOnlyItsStartUp)
{
    UseHostWithout(L"gdiplus");
    const InstalledHall::Result result = Hall.Run();
    ExpectWholeRun(result);
    EXPECT_TRUE(result.Prompts.empty());
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\Scribo.dll; PE Md5 Matched"));
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\MorixFact.dll; PE Md5 Matched"));
}

// This host's version resource names it "revuvirez.exe", which OK on the prompt ends at once. Without the
// version library the resource cannot be read, so the prompt answers "not that executable" and the run
// goes on; the digests, through bcrypt, are unaffected.
TEST_F(MissingLibraryHall, NoVersionLibraryTakesTheHostForAnotherExecutable)
{
    UseHostWithout(L"version");
    // The test's own version library reads what the host could not: had the resource named another
    // program, going on after OK would show nothing.
    std::wstring named;
    {
        DWORD ignored = 0;
        std::vector<unsigned char> block(GetFileVersionInfoSizeW(Hall.Host().c_str(), &ignored));
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!block.empty() &&
            GetFileVersionInfoW(Hall.Host().c_str(), 0, static_cast<DWORD>(block.size()), block.data()) &&
            VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\OriginalFilename",
                           reinterpret_cast<void**>(&value), &length) &&
            value != nullptr)
            named = value;
    }
    ASSERT_EQ(L"revuvirez.exe", named);

    DamageAndAnswerOk(Hall, Records / L"iexplore.log");
    const InstalledHall::Result result = Hall.Run();
    ExpectWholeRun(result);
    ExpectAnsweredOk(result);
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\MorixFact.dll; PE Md5 Matched"));
}

// The sealing tool without bcrypt: the commands that digest (and draw random bytes) say what is missing
// and stop as unusable, writing nothing; reading a manifest needs neither and still works.
TEST(MissingLibrarySealTool, CommandsThatDigestStopAndSaySo)
{
    InstalledHall hall;
    TempDir records;
    const std::wstring tool = ExeDir() + L"\\RevuvIrezSeal_no_bcrypt.exe";
    const std::wstring written = records / L"new.dat";
    struct Case
    {
        const wchar_t* Name;
        std::wstring Arguments;
        DWORD ExitCode;
    };
    const Case cases[] = {
        {L"verify", L"verify --dir \"" + hall.Dir() + L"\"", 2},
        {L"create",
         L"create --dir \"" + hall.Dir() + L"\" --tag RevuvIrez --out \"" + written + L"\" RevuvIrezHall.exe",
         2},
        {L"dump", L"dump --file \"" + (hall / L"RevuvIrezSeal.dat") + L"\"", 0},
    };
    int run = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Name));
        ProcessOptions options;
        options.Arguments = c.Arguments;
        // The tool takes its key from the environment first: a key the test's own shell sets is not the
        // run's.
        options.Environment.emplace(L"REVUVIREZ_MANIFEST_KEY", L"");
        options.StandardOutput = records / (L"out" + std::to_wstring(run) + L".txt");
        options.StandardError = records / (L"err" + std::to_wstring(run) + L".txt");
        ++run;
        EXPECT_EQ(c.ExitCode, RunToEnd(tool, options));
        const std::string err = ReadText(options.StandardError);
        if (c.ExitCode == 2)
            EXPECT_NE(std::string::npos, err.find("the system's MD5 and random source is missing")) << err;
        else
            EXPECT_EQ("", err);
    }
    EXPECT_FALSE(FileExists(written)) << "create wrote a manifest without digests";
}

} // namespace
