// The sealing tool's answers to its inputs, the real tool on real files: where a manifest may not be
// written, ROOTs that are files, keys no build can have, the exit-code table of --help, the JSON error
// object of a run that cannot be done, the system's texts for its errors, the --exclude warnings, and
// the demo's usage.
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

// The system's own text for error, as the tool is to show it, written apart from the tool's code.
std::string SystemText(DWORD error)
{
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    EXPECT_FALSE(message.empty()) << "the system has no text for error " << error;
    return Narrow(message) + " (error " + std::to_string(error) + ")";
}

// Every run of spaces and line ends as one space, so that a phrase is found across --help's line breaks.
std::string Flattened(const std::string& text)
{
    std::string flat;
    for (const char c : text)
    {
        const bool blank = c == ' ' || c == '\r' || c == '\n';
        if (!blank)
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    }
    return flat;
}

class SealInputsTest : public SealHallFixture
{
protected:
    void SetUp() override
    {
        // A small hall: two real libraries, a game with its own, and a library outside the hall.
        LayOutChessHall();
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", HallDir / L"Bin\\k.dll");
        CopyFileTo(Library(), OtherDir / L"Other.dll");
    }

    // The bytes of every file below the hall and of the library outside it.
    std::vector<Bytes> Snapshot() const
    {
        std::vector<Bytes> bytes;
        for (const wchar_t* file : {L"Common\\Scribo.dll", L"Bin\\k.dll", L"Chess\\Chess.dll"})
            bytes.push_back(ReadBytes(HallDir / file));
        bytes.push_back(ReadBytes(OtherDir / L"Other.dll"));
        bytes.push_back(ReadBytes(Manifest()));
        bytes.push_back(ReadBytes(HallDir / L"Chess\\GameSeal.dat"));
        return bytes;
    }

    TempDir OtherDir;
};

TEST_F(SealInputsTest, OutIsNeverAFileBeingSealedAPEFileOrAFolder)
{
    WriteText(Manifest(), "the previous manifest");
    // A PE file whose name gives no hint, and the game's manifest that is really a library.
    CopyFileTo(Library(), HallDir / L"Data\\lib.dat");
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        const char* Message;
    } cases[] = {
        {"a scanned library", create + L"--scan --out " + Quoted(HallDir / L"Bin\\k.dll"),
         "a file being sealed"},
        {"a scanned library, another spelling",
         create + L"--scan --out " + Quoted(HallDir / L"BIN\\.\\sub\\..\\K.DLL"), "a file being sealed"},
        {"a scanned library, with slashes",
         create + L"--scan --out " + Quoted(HallDir.Path() + L"/Bin/k.dll"), "a file being sealed"},
        {"a library given by name",
         create + L"--out " + Quoted(HallDir / L"common\\scribo.DLL") + L" Common\\Scribo.dll Bin\\k.dll",
         "a file being sealed"},
        {"a library outside the hall", create + L"--out " + Quoted(OtherDir / L"Other.dll") + L" Bin\\k.dll",
         "a PE file"},
        {"a library with another name",
         create + L"--out " + Quoted(HallDir / L"Data\\lib.dat") + L" Bin\\k.dll", "a PE file"},
        {"a folder", create + L"--out " + Quoted(HallDir / L"Bin") + L" Bin\\k.dll", "a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::vector<Bytes> before = Snapshot();
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Message) && Contains(run.Err, "nothing was written")) << run.Err;
        EXPECT_TRUE(run.Out.empty()) << run.Out.front();
        EXPECT_EQ(before, Snapshot());
        EXPECT_FALSE(FileExists(HallDir / L"Bin\\k.dll.partial"));
        EXPECT_FALSE(FileExists(HallDir / L"Common\\Scribo.dll.partial"));
    }

    // A whole hall: the game's manifest would go over a library that sits where it belongs.
    CopyFileTo(Library(), HallDir / L"Chess\\GameSeal.dat");
    const std::vector<Bytes> before = Snapshot();
    const SealRun hall = Tool.Run(L"create --hall " + Hall());
    EXPECT_EQ(2u, hall.ExitCode) << hall.Err;
    EXPECT_TRUE(Contains(hall.Err, "GameSeal.dat would be written over")) << hall.Err;
    EXPECT_EQ(before, Snapshot());
}

TEST_F(SealInputsTest, OutNeverReplacesAFileOfTheHallOrOneTheRunReads)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    WriteText(HallDir / L"Morix.ini", "[Morix]\r\n");
    WriteText(HallDir / L"RevuvIrezSeal.ini", "[Exclude]\r\nPattern=*.tmp.dll\r\n");
    const std::wstring list = OtherDir / L"list.txt";
    WriteText(list, "Common\\Scribo.dll\r\n");
    const std::wstring keyFile = OtherDir / L"deploy.key";
    WriteText(keyFile, "207e497a5365616c3234000000ff00ff\r\n");
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    const std::wstring createGame = L"create --dir " + Quoted(HallDir / L"Chess") + L" --tag Chess ";
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        std::wstring Target; // the file that must stay as it was
        const char* Message;
    } refused[] = {
        {"the host's settings", create + L"--out " + Quoted(HallDir / L"Morix.ini") + L" Common\\Scribo.dll",
         HallDir / L"Morix.ini", "a file of the hall"},
        {"config.ini under another spelling",
         create + L"--out " + Quoted(HallDir / L"Common\\..\\CONFIG.INI") + L" Common\\Scribo.dll",
         HallDir / L"config.ini", "a file of the hall"},
        {"the policy file", create + L"--scan --out " + Quoted(HallDir / L"RevuvIrezSeal.ini"),
         HallDir / L"RevuvIrezSeal.ini", "a file of the hall"},
        {"a game's manifest from the hall's root",
         create + L"--out " + Quoted(HallDir / L"Chess\\GameSeal.dat") + L" Common\\Scribo.dll",
         HallDir / L"Chess\\GameSeal.dat", "a file of the hall"},
        {"the hall's settings from a game's folder",
         createGame + L"--out " + Quoted(HallDir / L"Morix.ini") + L" Chess.dll", HallDir / L"Morix.ini",
         "a file of the hall"},
        {"the hall's manifest from a game's folder",
         createGame + L"--out " + Quoted(Manifest()) + L" Chess.dll", Manifest(), "a file of the hall"},
        {"the @LIST read", create + L"--out " + Quoted(list) + L" @" + Quoted(list), list,
         "a file the run reads"},
        {"the @LIST under another spelling",
         create + L"--out " + Quoted(OtherDir.Path() + L"/./LIST.TXT") + L" @" + Quoted(list), list,
         "a file the run reads"},
        {"the key file",
         create + L"--key-file " + Quoted(keyFile) + L" --out " + Quoted(keyFile) + L" Common\\Scribo.dll",
         keyFile, "a file the run reads"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.Name);
        const Bytes before = ReadBytes(c.Target);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Message) && Contains(run.Err, "nothing was written")) << run.Err;
        EXPECT_EQ(before, ReadBytes(c.Target));
    }

    // The manifests a folder has are replaced, and so is one kept elsewhere in the hall under the key.
    ASSERT_EQ(0u,
              Tool.Run(create + L"--out " + Quoted(HallDir / L"hall.dat") + L" Common\\Scribo.dll").ExitCode);
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        std::wstring Target;
    } accepted[] = {
        {"the hall's manifest", create + L"Common\\Scribo.dll", Manifest()},
        {"a game's manifest from its folder",
         createGame + L"--out " + Quoted(HallDir / L"CHESS\\GameSeal.dat") + L" Chess.dll",
         HallDir / L"Chess\\GameSeal.dat"},
        {"a manifest kept elsewhere",
         create + L"--deterministic --out " + Quoted(HallDir / L"hall.dat") + L" Common\\Scribo.dll",
         HallDir / L"hall.dat"},
    };
    for (const auto& c : accepted)
    {
        SCOPED_TRACE(c.Name);
        const Bytes before = ReadBytes(c.Target);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(0u, run.ExitCode) << run.Err;
        EXPECT_NE(before, ReadBytes(c.Target));
    }
}

TEST_F(SealInputsTest, ARootThatIsAFileIsNotAFolder)
{
    const std::wstring file = Quoted(HallDir / L"Bin\\k.dll");
    const struct
    {
        const char* Name;
        std::wstring Arguments;
    } cases[] = {
        {"create by name", L"create --dir " + file + L" --tag RevuvIrez x.dll"},
        {"create --scan", L"create --dir " + file + L" --tag RevuvIrez --scan"},
        {"create --hall", L"create --hall " + file},
        {"verify --dir", L"verify --dir " + file},
        {"verify --hall", L"verify --hall " + file},
        // Not "\\" before the closing quote: the command line would take it as an escaped quote.
        {"with a trailing separator", L"verify --dir " + Quoted(HallDir / L"Bin\\k.dll/")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        EXPECT_TRUE(Contains(run.Err, Narrow(HallDir / L"Bin\\k.dll") + " is not a folder")) << run.Err;
        EXPECT_FALSE(Contains(run.Err, "(error")) << run.Err;
        EXPECT_FALSE(FileExists(HallDir / L"Bin\\k.dll.partial"));
    }
}

TEST_F(SealInputsTest, KeysThatNoBuildCanHaveAreRefused)
{
    const struct
    {
        const char* Name;
        const wchar_t* Key;
        const char* Message; // null: accepted
    } cases[] = {
        {"sixteen zero bytes", L"00000000000000000000000000000000", "byte 1 is not printable ASCII"},
        {"a control character in the text", L"52764909536561cc32345c930ea741d8",
         "byte 4 is not printable ASCII"},
        {"DEL as the tenth byte", L"5276497a5365616c327f5c930ea741d8", "byte 10 is not printable ASCII"},
        {"a high byte as the tenth", L"5276497a5365616c32805c930ea741d8", "byte 10 is not printable ASCII"},
        {"space and tilde, any last six", L"207e497a5365616c3234000000ff00ff", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        for (const std::wstring& command :
             {L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin\\k.dll",
              L"verify --dir " + Hall(), L"dump --file " + Quoted(Manifest())})
        {
            SCOPED_TRACE(Narrow(command));
            DeleteIfPresent(Manifest());
            const bool create = command.compare(0, 6, L"create") == 0;
            if (!create)
            {
                ASSERT_EQ(0u, Tool.Run(L"create --dir " + Hall() +
                                       L" --tag RevuvIrez Common\\Scribo.dll Bin\\k.dll")
                                  .ExitCode);
            }
            const SealRun run = Tool.Run(command + L" --key " + c.Key);
            if (c.Message == nullptr)
            {
                // Sealed under another key: only create gets through; the others cannot decrypt.
                EXPECT_EQ(create ? 0u : 2u, run.ExitCode) << run.Err;
                EXPECT_FALSE(Contains(run.Err, "printable")) << run.Err;
                continue;
            }
            EXPECT_EQ(2u, run.ExitCode) << run.Err;
            EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
            if (create)
            {
                EXPECT_FALSE(FileExists(Manifest())) << "a manifest no host could read";
            }
        }
    }
}

TEST_F(SealInputsTest, TheKeyComesFromTheCommandLineAFileOrTheEnvironmentAndIsNeverShown)
{
    // A manifest sealed under another deployment's key, which only that key decrypts.
    const std::wstring key = L"207e497a5365616c3234000000ff00ff";
    ASSERT_EQ(0u, Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --key " + key +
                           L" Common\\Scribo.dll Bin\\k.dll")
                      .ExitCode);
    // A key with one digit mistyped: nothing of it may be shown.
    const std::string secret = "5ec12e75ec12e75ec12e75ec12e75ec";
    const std::wstring mistyped = Widen(secret) + L"Z";
    const std::wstring goodFile = OtherDir / L"good.key";
    const std::wstring badFile = OtherDir / L"bad.key";
    const std::wstring zeroFile = OtherDir / L"zero.key";
    WriteText(goodFile, "\xEF\xBB\xBF" + Narrow(key) + " \t\r\n\r\nsecond line\r\n");
    WriteText(badFile, Narrow(mistyped) + "\n");
    WriteText(zeroFile, "00000000000000000000000000000000");
    const std::wstring variable = L"REVUVIREZ_MANIFEST_KEY";
    const std::wstring dump = L"dump --format json --file " + Quoted(Manifest());
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        std::map<std::wstring, std::wstring> Environment;
        DWORD ExitCode;
        const char* Message; // of the error, for exit 2
    } cases[] = {
        {"--key", L" --key " + key, {}, 0, nullptr},
        {"--key-file", L" --key-file " + Quoted(goodFile), {}, 0, nullptr},
        {"the environment", L"", {{variable, key}}, 0, nullptr},
        {"--key before the environment", L" --key=" + key, {{variable, mistyped}}, 0, nullptr},
        {"--key-file before the environment",
         L" --key-file=" + Quoted(goodFile),
         {{variable, mistyped}},
         0,
         nullptr},
        {"the build's key last", L"", {}, 2, "cannot decrypt"},
        {"an empty variable is none", L"", {{variable, L""}}, 2, "cannot decrypt"},
        {"a mistyped --key", L" --key " + mistyped, {}, 2, "--key is not 32 hexadecimal digits"},
        {"a mistyped key file",
         L" --key-file " + Quoted(badFile),
         {{variable, key}},
         2,
         "the first line of --key-file"},
        {"a mistyped variable",
         L"",
         {{variable, mistyped}},
         2,
         "the environment variable REVUVIREZ_MANIFEST_KEY is not 32 hexadecimal digits"},
        {"a key file no build can have",
         L" --key-file " + Quoted(zeroFile),
         {},
         2,
         "byte 1 is not printable ASCII"},
        {"a key file that is missing",
         L" --key-file " + Quoted(OtherDir / L"none.key"),
         {},
         2,
         "cannot be read"},
        {"--key with --key-file",
         L" --key " + key + L" --key-file " + Quoted(goodFile),
         {},
         2,
         "--key and --key-file exclude each other"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(dump + c.Arguments, c.Environment);
        EXPECT_EQ(c.ExitCode, run.ExitCode) << run.Err;
        ASSERT_FALSE(run.Out.empty()) << run.Err;
        const auto last = ParseJsonLine(run.Out.back());
        if (c.ExitCode == 0)
        {
            EXPECT_EQ(L"record", last.at("type"));
            EXPECT_EQ(L"Bin\\k.dll", last.at("path"));
            continue;
        }
        EXPECT_EQ(L"error", last.at("type"));
        EXPECT_TRUE(Contains(Narrow(last.at("message")), c.Message)) << Narrow(last.at("message"));
        EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
        for (const std::string& line : run.Out)
            EXPECT_FALSE(Contains(line, secret)) << line;
        EXPECT_FALSE(Contains(run.Err, secret)) << run.Err;
    }
}

TEST_F(SealInputsTest, ExitCodesAreTheTableThatHelpStates)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const SealRun help = Tool.Run(L"--help");
    ASSERT_EQ(0u, help.ExitCode);
    std::string text;
    for (const std::string& line : help.Out)
        text += line + "\n";
    // The table's entries, each from its "  Exit N  " line over the lines indented below it.
    const size_t table = text.find("  Exit codes:");
    ASSERT_NE(std::string::npos, table) << text;
    const auto entry = [&text, table](char code) {
        const size_t start = text.find(std::string("\n  Exit ") + code + "  ", table);
        EXPECT_NE(std::string::npos, start) << "no entry for exit code " << code;
        // The entry goes on over the lines indented further than its code.
        size_t end = start + 1;
        while ((end = text.find('\n', end)) != std::string::npos &&
               text.compare(end, 11, "\n          ") == 0)
            ++end;
        return Flattened(text.substr(start, end == std::string::npos ? end : end - start));
    };

    WriteText(HallDir / L"list.txt", "Bin\\k.dll\r\nbin\\K.DLL\r\n");
    WriteText(HallDir / L"notes.txt", "not a library");
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    const std::wstring createTemp = L"create --dir " + Quoted(OtherDir.Path()) + L" --tag RevuvIrez ";
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        char Code;
        const char* Stated; // the phrase of the table's entry for Code that covers the case
    } cases[] = {
        {"sealed", createTemp + L"Other.dll", '0', "create: every manifest was written"},
        {"verified", L"verify --hall " + Hall(), '0', "verify: no failure"},
        {"a missing file", createTemp + L"Other.dll Gone.dll", '1', "a file cannot be read or analysed"},
        {"a file that is no PE file", create + L"notes.txt", '1', "a file cannot be read or analysed"},
        {"a manifest that cannot be written",
         L"create --dir " + Hall() + L" --tag RevuvIrez --out " + Quoted(HallDir / L"None\\x.dat") +
             L" Bin\\k.dll",
         '1', "a manifest cannot be written"},
        {"two PATHs that differ only in case", create + L"Bin\\k.dll BIN\\K.dll", '2',
         "two that differ only in case"},
        {"two @LIST lines that differ only in case", create + L"@" + Quoted(HallDir / L"list.txt"), '2',
         "two that differ only in case"},
        {"an unknown option", create + L"--force Bin\\k.dll", '2', "an unknown command or option"},
        {"an @LIST that cannot be read", create + L"@" + Quoted(HallDir / L"none.txt"), '2',
         "an @LIST that cannot be read"},
        {"a key no build can have", create + L"--key 00000000000000000000000000000000 Bin\\k.dll", '2',
         "that no build can have"},
        {"a ROOT that is a file", L"verify --dir " + Quoted(HallDir / L"Bin\\k.dll"), '2',
         "a ROOT that is a file"},
        {"an --out that is a PE file", create + L"--out " + Quoted(OtherDir / L"Other.dll") + L" Bin\\k.dll",
         '2', "an --out that is a file being sealed, a PE file"},
        {"a --scan folder that does not exist",
         L"create --dir " + Quoted(HallDir / L"None") + L" --tag RevuvIrez --scan", '2',
         "the --scan or --hall folder does not exist"},
        {"dump of a missing file", L"dump --file " + Quoted(HallDir / L"none.dat"), '2',
         "dump: the file is missing"},
        {"verify under another tag", L"verify --dir " + Hall() + L" --tag Chess", '2', "has another tag"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(Contains(entry(c.Code), c.Stated))
            << "--help's entry for " << c.Code << ": " << entry(c.Code);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(static_cast<DWORD>(c.Code - '0'), run.ExitCode) << run.Err;
    }

    // A damaged library is a failure of verify.
    DamageCode(HallDir / L"Chess\\Chess.dll");
    EXPECT_TRUE(Contains(entry('1'), "verify: a failure"));
    EXPECT_EQ(1u, Tool.Run(L"verify --hall " + Hall()).ExitCode);
}

TEST_F(SealInputsTest, AnUnusableRunEndsWithOneJsonErrorObject)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        const char* Message;
    } cases[] = {
        {"a missing hall", L"verify --hall " + Quoted(HallDir / L"None") + L" --format json", "cannot read"},
        {"a wrong key", L"verify --dir " + Hall() + L" --format json --key 5276497a5365616c32345c930ea741d9",
         "cannot decrypt"},
        {"another tag", L"verify --dir " + Hall() + L" --tag Chess --format=json", "has the tag"},
        {"a missing manifest for dump", L"dump --format json --file " + Quoted(HallDir / L"none.dat"),
         "cannot read"},
        {"a bad option after the format", L"verify --format json --dir " + Hall() + L" --force",
         "unknown option"},
        {"a ROOT that is a file", L"verify --format json --dir " + Quoted(HallDir / L"Bin\\k.dll"),
         "is not a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        ASSERT_EQ(1u, run.Out.size()) << run.Err;
        const auto fields = ParseJsonLine(run.Out.back());
        EXPECT_EQ(L"error", fields.at("type"));
        EXPECT_EQ(L"2", fields.at("exitCode"));
        // The message is the first error the standard error shows, without the tool's prefix.
        const std::string first = SplitLines(run.Err).front();
        EXPECT_TRUE(Contains(Narrow(fields.at("message")), c.Message)) << Narrow(fields.at("message"));
        EXPECT_EQ("RevuvIrezSeal: " + Narrow(fields.at("message")),
                  first.substr(0, first.find_last_not_of('\r') + 1));
    }
    // In text, and for a run that works, no such object.
    EXPECT_TRUE(Tool.Run(L"verify --hall " + Quoted(HallDir / L"None")).Out.empty());
    const SealRun verified = Tool.Run(L"verify --hall " + Hall() + L" --format json");
    ASSERT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(L"summary", ParseJsonLine(verified.Out.back()).at("type"));
}

TEST_F(SealInputsTest, ErrorsGiveTheSystemsTextWithTheNumber)
{
    ASSERT_TRUE(CreateDirectoryW((HallDir / L"Folder.txt").c_str(), nullptr));
    const HeldFile held(HallDir / L"Bin\\k.dll", /* share */ 0);
    ASSERT_TRUE(held.Held());
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        DWORD Error;
    } cases[] = {
        {"a missing file", L"dump --file " + Quoted(HallDir / L"none.dat"), ERROR_FILE_NOT_FOUND},
        {"a missing folder", L"verify --dir " + Quoted(HallDir / L"None"), ERROR_PATH_NOT_FOUND},
        {"a folder as the path list",
         L"create --dir " + Hall() + L" --tag RevuvIrez @" + Quoted(HallDir / L"Folder.txt"),
         ERROR_ACCESS_DENIED},
        {"a file no one may read", L"create --dir " + Hall() + L" --tag RevuvIrez Bin\\k.dll",
         ERROR_SHARING_VIOLATION},
        {"a name the system refuses", L"dump --file " + Quoted(HallDir / L"a?b.dat"), ERROR_INVALID_NAME},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_NE(0u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, SystemText(c.Error))) << run.Err;
    }
}

TEST_F(SealInputsTest, PatternsThatLeaveOutNothingOrCannotMatchAreWarnedOf)
{
    CopyFileTo(Library(), HallDir / L"x.dll");
    CopyFileTo(Library(), HallDir / L"A\\x.dll");
    CopyFileTo(Library(), HallDir / L"Redist\\vc.dll");
    CopyFileTo(Library(), HallDir / L"A\\Redist\\x64\\vc.dll");
    const struct
    {
        const char* Name;
        std::wstring Excludes;
        Lines Sealed;
        Lines Warned; // patterns named in a warning
    } cases[] = {
        {"**/ as no folder and as some",
         L"--exclude **/x.dll",
         {"A\\Redist\\x64\\vc.dll", "Bin\\k.dll", "Common\\Scribo.dll", "Redist\\vc.dll"},
         {}},
        {"**/ on both sides",
         L"--exclude **/Redist/**",
         {"A\\x.dll", "Bin\\k.dll", "Common\\Scribo.dll", "x.dll"},
         {}},
        {"one that leaves out nothing",
         L"--exclude **/x.dll --exclude *.exe",
         {"A\\Redist\\x64\\vc.dll", "Bin\\k.dll", "Common\\Scribo.dll", "Redist\\vc.dll"},
         {"*.exe"}},
        {"a leading separator",
         L"--exclude /Bin",
         {"A\\Redist\\x64\\vc.dll", "A\\x.dll", "Bin\\k.dll", "Common\\Scribo.dll", "Redist\\vc.dll",
          "x.dll"},
         {"/Bin"}},
        {"an absolute path",
         L"--exclude " + Quoted(HallDir / L"Bin"),
         {"A\\Redist\\x64\\vc.dll", "A\\x.dll", "Bin\\k.dll", "Common\\Scribo.dll", "Redist\\vc.dll",
          "x.dll"},
         {Narrow(HallDir / L"Bin")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --scan " + c.Excludes);
        ASSERT_EQ(0u, run.ExitCode) << run.Err;
        EXPECT_EQ(c.Sealed, DumpedPaths(Tool, Manifest()));
        size_t warnings = 0;
        for (const std::string& line : SplitLines(run.Err))
            warnings += Contains(line, "warning: --exclude") ? 1 : 0;
        for (const std::string& pattern : c.Warned)
            EXPECT_TRUE(Contains(run.Err, "warning: --exclude \"" + pattern + "\"")) << run.Err;
        if (c.Warned.empty())
        {
            EXPECT_EQ(0u, warnings) << run.Err;
        }
    }

    // verify --hall counts over the hall and every game's folder: a pattern that matches only in a game
    // is used.
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const SealRun verified =
        Tool.Run(L"verify --hall " + Hall() + L" --exclude Chess.dll --exclude none.dll");
    EXPECT_FALSE(Contains(verified.Err, "\"Chess.dll\" left out nothing")) << verified.Err;
    EXPECT_TRUE(Contains(verified.Err, "\"none.dll\" left out nothing")) << verified.Err;
}

TEST(HallDemo, ShowsItsUsageAndRefusesUnknownOptions)
{
    const struct
    {
        const char* Name;
        const wchar_t* Arguments;
        DWORD ExitCode;
        const char* Out; // on the standard output, or null for nothing
        const char* Err; // on the standard error, or null for nothing
    } cases[] = {
        {"--help", L"--help", 0, "usage: HallDemo HALL_DIR", nullptr},
        {"-h", L"-h", 0, "usage: HallDemo HALL_DIR", nullptr},
        {"/?", L"/?", 0, "usage: HallDemo HALL_DIR", nullptr},
        {"--help after the hall", L"Hall --answer ok --help", 0, "usage: HallDemo HALL_DIR", nullptr},
        {"an option for the hall", L"--bogus", 2, nullptr, "not the option --bogus"},
        {"an unknown option", L"Hall --bogus", 2, nullptr, "unknown option --bogus"},
        {"a bad answer", L"Hall --answer maybe", 2, nullptr, "ok, cancel or none"},
        {"a missing value", L"Hall --damage", 2, nullptr, "needs a value"},
        {"nothing", L"", 2, nullptr, "usage: HallDemo HALL_DIR"},
    };
    TempDir dir;
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ProcessOptions options;
        options.Arguments = c.Arguments;
        options.StandardOutput = dir / (L"out" + std::to_wstring(++run) + L".txt");
        options.StandardError = dir / (L"err" + std::to_wstring(run) + L".txt");
        EXPECT_EQ(c.ExitCode, RunToEnd(ExeDir() + L"\\HallDemo.exe", options));
        const std::string out = ReadText(options.StandardOutput);
        const std::string err = ReadText(options.StandardError);
        EXPECT_TRUE(c.Out == nullptr ? out.empty() : Contains(out, c.Out)) << out;
        EXPECT_TRUE(c.Err == nullptr ? err.empty() : Contains(err, c.Err)) << err;
        EXPECT_FALSE(Contains(out + err, "the hall ended")) << "a hall was started";
    }
}

} // namespace
