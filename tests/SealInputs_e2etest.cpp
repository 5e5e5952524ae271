// The sealing tool's answers to its inputs, the real tool on real files: where a manifest may not be
// written, ROOTs that are files, keys no build can have, the exit-code table of --help, the JSON error
// object of a run that cannot be done, the system's texts for its errors, the --exclude warnings, and
// the demo's usage.
#include "ManifestFixtures.h"
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype> // std::isdigit
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

// The system's own text for error, as the tool is to show it, written apart from the tool's code.
std::string SystemText(DWORD error)
{
    // Error texts are far shorter than 512 characters. IGNORE_INSERTS is needed because no
    // arguments are passed, and a text with a placeholder such as %1 would otherwise fail to
    // format.
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    // A failed lookup returns length 0, so the message is empty here and the expectation below
    // reports it.
    std::wstring message(text, length);
    // System messages end in a line break. It is cut so that the number follows the text on one
    // line, as in "TEXT (error 2)".
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_FALSE(message.empty()) << "the system has no text for error " << error;
    return Narrow(message) + " (error " + std::to_string(error) + ")";
}

// Every run of spaces and line ends as one space, so that a phrase is found across --help's line breaks.
std::string Flattened(const std::string& text)
{
    // Blanks at the start are dropped, because flat is still empty then. A run at the end leaves
    // one space. For example, "  Exit 1\r\n    is" becomes "Exit 1 is". Tabs are kept as they are.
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

// GoogleTest builds this fixture anew for each TEST_F and runs SetUp first, so a test may damage,
// replace or delete files of the hall without restoring them for the next test. Cases inside one
// test do share the hall, and there the loops must put back what they change.
class SealInputsTest : public SealHallFixture
{
protected:
    void SetUp() override
    {
        // A small hall: two real libraries, a game with its own, and a library outside the hall.
        LayOutChessHall();
        // The expected messages, paths and record lists below name this library as Bin\k.dll, so a
        // change of name or place has to be followed through all the tables.
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", HallDir / L"Bin\\k.dll");
        CopyFileTo(Library(), OtherDir / L"Other.dll");
    }

    // The bytes of every file below the hall and of the library outside it.
    std::vector<Bytes> Snapshot() const
    {
        // The list is fixed and in a fixed order, so two snapshots compare file against file. A
        // file that a test adds, such as Data\lib.dat, is compared only once it is named here.
        std::vector<Bytes> bytes;
        for (const wchar_t* file : {L"Common\\Scribo.dll", L"Bin\\k.dll", L"Chess\\Chess.dll"})
            bytes.push_back(ReadBytes(HallDir / file));
        bytes.push_back(ReadBytes(OtherDir / L"Other.dll"));
        bytes.push_back(ReadBytes(Manifest()));
        bytes.push_back(ReadBytes(HallDir / L"Chess\\GameSeal.dat"));
        return bytes;
    }

    // A folder apart from the hall, for libraries, lists, key files and policies that must not be
    // taken for files of the hall. With a target here, a refusal has to come from a rule other
    // than the one about the hall's own files.
    TempDir OtherDir;
};

// Each case points --out at something that must survive and compares the bytes of the files before
// and after. The exit code alone would not show that a refused run had already touched its target.
TEST_F(SealInputsTest, OutIsNeverAFileBeingSealedAPEFileOrAFolder)
{
    // The manifest starts with known text, so a run that wrote to the default place, or deleted
    // the old manifest before refusing, changes the snapshot.
    WriteText(Manifest(), "the previous manifest");
    // A PE file whose name gives no hint, and the game's manifest that is really a library.
    CopyFileTo(Library(), HallDir / L"Data\\lib.dat");
    // The trailing space lets each case append its options and paths directly.
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    // The same library is spelled with other case, with . and .. parts and with forward slashes,
    // so the tool has to compare the files meant and not the strings given. The two PE cases seal
    // only Bin\k.dll, so their targets are not among the files being sealed and must be recognised
    // by their content.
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
        // Taken anew for every case, so a change is reported under the case that made it and not
        // under all that follow.
        const std::vector<Bytes> before = Snapshot();
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        // Both parts are required: the reason for the refusal, and the assurance that nothing was
        // written.
        EXPECT_TRUE(Contains(run.Err, c.Message) && Contains(run.Err, "nothing was written")) << run.Err;
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(run.Out.empty()) << run.Out.front();
        EXPECT_EQ(before, Snapshot());
        // A manifest is built in a file with .partial added to its name. None may be left beside a
        // target that was refused, as that would be a new file in the hall.
        EXPECT_FALSE(FileExists(HallDir / L"Bin\\k.dll.partial"));
        EXPECT_FALSE(FileExists(HallDir / L"Common\\Scribo.dll.partial"));
    }

    // A whole hall: the game's manifest would go over a library that sits where it belongs.
    CopyFileTo(Library(), HallDir / L"Chess\\GameSeal.dat");
    // A new snapshot is needed, because GameSeal.dat has just been replaced by a library and the
    // earlier ones no longer describe the hall.
    const std::vector<Bytes> before = Snapshot();
    const SealRun hall = Tool.Run(L"create --hall " + Hall());
    EXPECT_EQ(2u, hall.ExitCode) << hall.Err;
    // With --hall there is no --out to blame, so the message has to name the file that is in the
    // way.
    EXPECT_TRUE(Contains(hall.Err, "GameSeal.dat would be written over")) << hall.Err;
    EXPECT_EQ(before, Snapshot());
}

// First come the targets that must be refused, each compared with its own earlier bytes, then the
// manifests that may be replaced. The second half keeps the first honest: a tool that refused
// every existing file would pass the refusals and fail there.
TEST_F(SealInputsTest, OutNeverReplacesAFileOfTheHallOrOneTheRunReads)
{
    // Sealing the whole hall first gives it the hall's and the game's manifests, which serve as
    // targets below.
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    WriteText(HallDir / L"Morix.ini", "[Morix]\r\n");
    // The policy is well formed, so a refused run cannot be put down to a policy file that does
    // not parse.
    WriteText(HallDir / L"RevuvIrezSeal.ini", "[Exclude]\r\nPattern=*.tmp.dll\r\n");
    // The list and the key file lie outside the hall. Inside it, the rule for files of the hall
    // could refuse them first and the one for files the run reads would go untested.
    const std::wstring list = OtherDir / L"list.txt";
    WriteText(list, "Common\\Scribo.dll\r\n");
    const std::wstring keyFile = OtherDir / L"deploy.key";
    // This is the key that the test of keys below expects to be accepted, so the key itself gives
    // no reason for a refusal.
    WriteText(keyFile, "207e497a5365616c3234000000ff00ff\r\n");
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    // Here ROOT is the game's folder, and the targets above it must still be recognised as
    // belonging to the hall.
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
    // The target's bytes are read through Target, not through the spelling in Arguments.
    // CONFIG.INI reached through Common\.. is thus checked as config.ini.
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
    // The run just above wrote hall.dat where no such file was, so the last case replaces an
    // existing manifest that has a name of its own. It adds --deterministic, which that first run
    // did not have.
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
        // The bytes must differ, as exit code 0 alone would not show that the file was written.
        // This relies on a second sealing not giving the bytes of the first, even where the files
        // sealed are the same.
        EXPECT_NE(before, ReadBytes(c.Target));
    }
}

// The same library is given as ROOT to create and verify, in their --dir, --scan and --hall forms,
// so that each way into the tool makes the check and words it alike.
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
        // The path is expected without a trailing separator. For the last case, which passes
        // k.dll/, the tool therefore has to drop the slash before it names the file.
        EXPECT_TRUE(Contains(run.Err, Narrow(HallDir / L"Bin\\k.dll") + " is not a folder")) << run.Err;
        // The tool must find this out itself. A number in the message would mean that it went on
        // and passed along whatever system error came of using a file as a folder.
        EXPECT_FALSE(Contains(run.Err, "(error")) << run.Err;
        EXPECT_FALSE(FileExists(HallDir / L"Bin\\k.dll.partial"));
    }
}

// Every key is tried with create, verify and dump, since each command takes --key and must refuse
// a bad one before it does anything with the manifest.
TEST_F(SealInputsTest, KeysThatNoBuildCanHaveAreRefused)
{
    // Two digits make one byte, and the messages count bytes from 1: digits 19 and 20 are byte 10.
    // The first ten bytes must be printable ASCII, 20 to 7e in hexadecimal, and the last key
    // starts with both ends of that range. Its last six bytes hold 00 and ff, which are allowed
    // there.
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
            // The manifest is removed for each command, so after a refused create the file's
            // absence proves that nothing was written. It also removes the manifest that an
            // accepted create left under another key.
            DeleteIfPresent(Manifest());
            const bool create = command.compare(0, 6, L"create") == 0;
            if (!create)
            {
                // verify and dump need a manifest to read. It is sealed without --key, so the key
                // under test is not the one that it was sealed with.
                ASSERT_EQ(0u, Tool.Run(L"create --dir " + Hall() +
                                       L" --tag RevuvIrez Common\\Scribo.dll Bin\\k.dll")
                                  .ExitCode);
            }
            const SealRun run = Tool.Run(command + L" --key " + c.Key);
            // A null message marks the key that is well formed. What is tested then is only that
            // the key gets past the check, not that it fits the manifest.
            if (c.Message == nullptr)
            {
                // Sealed under another key: only create gets through; the others cannot decrypt, as the
                // host could not: the manifest is damaged to it.
                EXPECT_EQ(create ? 0u : 1u, run.ExitCode) << run.Err;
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

// One manifest is dumped with keys from different sources. As only the right key decrypts it, the
// exit code shows which source was used: 0 for the right key, 1 for a usable key that does not
// fit, 2 for a key that cannot be used.
TEST_F(SealInputsTest, TheKeyComesFromTheCommandLineAFileOrTheEnvironmentAndIsNeverShown)
{
    // A manifest sealed under another deployment's key, which only that key decrypts.
    const std::wstring key = L"207e497a5365616c3234000000ff00ff";
    ASSERT_EQ(0u, Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --key " + key +
                           L" Common\\Scribo.dll Bin\\k.dll")
                      .ExitCode);
    // A key with one digit mistyped: nothing of it may be shown.
    const std::string secret = "5ec12e75ec12e75ec12e75ec12e75ec";
    // The 31 digits and the Z make 32 characters, so the length is right and only the last
    // character is wrong. The output is searched for the digits without the Z, which finds the key
    // whether or not it was shown in full.
    const std::wstring mistyped = Widen(secret) + L"Z";
    const std::wstring goodFile = OtherDir / L"good.key";
    const std::wstring badFile = OtherDir / L"bad.key";
    const std::wstring zeroFile = OtherDir / L"zero.key";
    // The good file has a byte order mark, blanks after the key, an empty line and further text.
    // It is accepted only if the tool takes the first line and strips the mark and the blanks.
    WriteText(goodFile, "\xEF\xBB\xBF" + Narrow(key) + " \t\r\n\r\nsecond line\r\n");
    WriteText(badFile, Narrow(mistyped) + "\n");
    // No line end follows, so a file that stops right after its 32 digits is read as well.
    WriteText(zeroFile, "00000000000000000000000000000000");
    const std::wstring variable = L"REVUVIREZ_MANIFEST_KEY";
    const std::wstring dump = L"dump --format json --file " + Quoted(Manifest());
    // Precedence is tested with a mistyped key in the weaker source: if it were read, the run
    // would end with 2 instead of 0. The mistyped key file is the reverse. The variable holds the
    // right key there, and the tool must still stop and not fall back on it.
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        // Variables set for this run of the tool. An empty map leaves the key to the build, while
        // a variable set to the empty string must act like one that is not set.
        std::map<std::wstring, std::wstring> Environment;
        DWORD ExitCode;
        const char* Message; // of the error (exit 2), or of the manifest's failure (exit 1)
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
        {"the build's key last", L"", {}, 1, "cannot decrypt"},
        {"an empty variable is none", L"", {{variable, L""}}, 1, "cannot decrypt"},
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
        // ASSERT, because the next line takes the last element and there would be none.
        ASSERT_FALSE(run.Out.empty()) << run.Err;
        const auto last = ParseJsonLine(run.Out.back());
        if (c.ExitCode == 0)
        {
            const std::vector<Fields> records = LinesOfType(run, L"record");
            ASSERT_EQ(2u, records.size());
            // The records keep the order of the command line that sealed them: Common\Scribo.dll
            // first and Bin\k.dll last.
            EXPECT_EQ(L"Bin\\k.dll", records.back().at("path"));
            continue;
        }
        // A key that decrypts nothing is damage as the host sees it, in a line of its own; a key that
        // cannot be used ends the run with the error object.
        const std::vector<Fields> failed = LinesOfType(run, L"manifest");
        // With exit code 1 the dump has one manifest line that holds the failure, and then its
        // summary. With 2 there is no manifest line and the error object comes last.
        EXPECT_EQ(c.ExitCode == 1 ? 1u : 0u, failed.size());
        EXPECT_EQ(c.ExitCode == 1 ? L"summary" : L"error", last.at("type"));
        const std::wstring message = c.ExitCode == 1 ? failed.at(0).at("detail") : last.at("message");
        EXPECT_TRUE(Contains(Narrow(message), c.Message)) << Narrow(message);
        EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
        // Checked for every case that fails, on both streams, because an error message that quotes
        // its bad input is the likeliest way for a key to get out.
        for (const std::string& line : run.Out)
            EXPECT_FALSE(Contains(line, secret)) << line;
        EXPECT_FALSE(Contains(run.Err, secret)) << run.Err;
    }
}

// The rows of the exit-code table, "    N  MEANING" each, from the line after its heading to the first
// line that is no row.
Lines ExitCodeRows(const Lines& lines)
{
    Lines rows;
    // The heading is found at any indentation, so the table can be read from --help and from the
    // release notes alike. An empty line gives npos and has to be skipped before compare, which
    // would throw for a start beyond the end.
    auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& text) {
        const size_t start = text.find_first_not_of(' ');
        return start != std::string::npos && text.compare(start, 11, "Exit codes,") == 0;
    });
    EXPECT_NE(lines.end(), line) << "no exit-code table";
    // An EXPECT does not stop the function, so the end iterator has to be caught here before it is
    // dereferenced.
    if (line == lines.end())
        return rows;
    // Rows stand two columns further in than their heading: a heading at column 2 has its digits
    // at column 4.
    const size_t indent = line->find_first_not_of(' ') + 2;
    for (++line; line != lines.end(); ++line)
    {
        // The length is tested first, so the digit is not looked up beyond the end of a short
        // line. An empty line, a line with another indentation or one without a digit ends the
        // table.
        if (line->size() < indent + 3 || line->find_first_not_of(' ') != indent ||
            !std::isdigit(static_cast<unsigned char>((*line)[indent])))
            break;
        // The indentation is cut off, so rows from two texts compare equal even where the tables
        // are set in at different depths.
        rows.push_back(line->substr(indent));
    }
    return rows;
}

// The table is checked in three ways: help and release notes must have the same rows, each case
// must be covered by a phrase in its code's entry, and the tool must really end with that code. A
// new code or a new reason for one therefore needs a case here and wording in both texts.
TEST_F(SealInputsTest, ExitCodesAreTheOneTableThatHelpAndTheReleaseNotesState)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    const SealRun help = Tool.Run(L"--help");
    ASSERT_EQ(0u, help.ExitCode);
    // The lines are joined with plain line feeds, because the search for a paragraph below relies
    // on "\n" directly before its indentation.
    std::string text;
    for (const std::string& line : help.Out)
        text += line + "\n";
    const Lines rows = ExitCodeRows(help.Out);
    // The release notes hold the same table, row for row.
    EXPECT_EQ(rows, ExitCodeRows(SplitLines(ReadText(Widen(REVUVIREZ_RELEASE_NOTES)))));
    // A code's entry: its row, and the paragraph "  Exit N is ..." with the lines indented below it.
    const auto entry = [&text, &rows](char code) {
        // A row belongs to the code that is its first character. The blank added after it keeps
        // the row's last word apart from the paragraph that follows.
        std::string said;
        for (const std::string& row : rows)
            said += row[0] == code ? row + " " : "";
        const size_t start = text.find(std::string("\n  Exit ") + code + " is");
        if (start == std::string::npos)
            return Flattened(said);
        // The search starts behind the line feed that was matched, or it would find that one again
        // and end the paragraph before its first line.
        size_t end = start + 1;
        // Each pass moves to the end of a line and goes on only while the next one is indented by
        // at least four blanks. The next "  Exit N" has two and ends the paragraph.
        while ((end = text.find('\n', end)) != std::string::npos && text.compare(end, 5, "\n    ") == 0)
            ++end;
        // If the paragraph runs to the end of the text, end is npos, which substr takes as the
        // whole rest.
        return Flattened(said + text.substr(start, end == std::string::npos ? end : end - start));
    };

    // Two lines for one file, differing only in case. The file does no harm to the other cases, as
    // only the one that names it with @ reads it.
    WriteText(HallDir / L"list.txt", "Bin\\k.dll\r\nbin\\K.DLL\r\n");
    WriteText(HallDir / L"notes.txt", "not a library");
    const std::wstring policy = HallDir / L"RevuvIrezSeal.ini";
    const std::wstring game = HallDir / L"Chess\\GameSeal.dat";
    const std::wstring lock = HallDir / L"RevuvIrezSeal.lock";
    const std::wstring create = L"create --dir " + Hall() + L" --tag RevuvIrez ";
    // Create runs that need a folder other than the hall use OtherDir, which holds one library and
    // no policy file in this test.
    const std::wstring createTemp = L"create --dir " + Quoted(OtherDir.Path()) + L" --tag RevuvIrez ";
    const std::wstring verify = L"verify --hall " + Hall();
    // A hall manifest whose body ends in its second record, sealed under the build's key.
    const auto cutShort = [this] {
        // The records are measured from the real libraries, so the only thing wrong with this
        // manifest is its length.
        std::vector<RevuvIrez::ManifestRecord> records;
        ManifestFixtures::AppendMeasuredRecord(HallDir / L"Common\\Scribo.dll", L"Common\\Scribo.dll",
                                               records);
        ManifestFixtures::AppendMeasuredRecord(HallDir / L"Bin\\k.dll", L"Bin\\k.dll", records);
        std::vector<uint8_t> body;
        ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", RevuvIrez::ManifestVersion, records, body));
        // Five bytes are cut from the body before it is sealed. The manifest therefore still
        // decrypts, and the failure comes from reading the records. Cutting the sealed file
        // instead would test decryption.
        body.resize(body.size() - 5);
        ManifestFixtures::WriteSealedBody(Manifest(), body);
    };
    // Where a case both changes and holds a file, the change makes the file a good one. The held
    // policy has its [Exclude] section, so that the run fails because the file cannot be opened
    // and not because it does not parse.
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        char Code;
        const char* Stated;           // the phrase of the code's entry that covers the case
        std::function<void()> Change; // what is done to the hall first; it is sealed again after the case
        std::wstring Held;            // a file another process holds open, letting no one read it
    } cases[] = {
        {"sealed", createTemp + L"Other.dll", '0', "did what it was asked", {}, {}},
        {"verified", verify, '0', "found no failure", {}, {}},
        {"dumped", L"dump --file " + Quoted(Manifest()), '0', "did what it was asked", {}, {}},
        {"a damaged library",
         verify,
         '1',
         "for verify, a failure",
         [this] { DamageCode(HallDir / L"Chess\\Chess.dll"); },
         {}},
        {"a pattern that leaves out nothing, under --strict",
         verify + L" --strict --exclude none.dll",
         '1',
         "a pattern that left out nothing",
         {},
         {}},
        {"a missing hall manifest",
         verify,
         '1',
         "the hall manifest",
         [this] { DeleteIfPresent(Manifest()); },
         {}},
        {"a hall manifest another process holds",
         verify,
         '1',
         "another process holds it open",
         {},
         Manifest()},
        {"a hall manifest of another tag",
         verify,
         '1',
         "has another tag",
         [this, game] { CopyFileTo(game, Manifest()); },
         {}},
        {"a hall manifest cut short", verify, '1', "ends early", cutShort, {}},
        {"a game's manifest that does not decrypt",
         verify,
         '1',
         "cannot be decrypted",
         [game] { WriteText(game, std::string(64, 'x')); },
         {}},
        {"dump of a manifest cut short",
         L"dump --file " + Quoted(Manifest()),
         '1',
         "ends early",
         cutShort,
         {}},
        {"verify --dir of a missing manifest",
         L"verify --dir " + Quoted(HallDir / L"Bin"),
         '1',
         "is missing",
         {},
         {}},
        {"what an interrupted create left",
         verify,
         '1',
         "what an interrupted create left",
         [this] { WriteText(Manifest() + L".partial", "half a manifest"); },
         {}},
        {"an unknown option", create + L"--force Bin\\k.dll", '2', "an unknown command or option", {}, {}},
        {"two PATHs that differ only in case",
         create + L"Bin\\k.dll BIN\\K.dll",
         '2',
         "two that differ only in case",
         {},
         {}},
        {"two @LIST lines that differ only in case",
         create + L"@" + Quoted(HallDir / L"list.txt"),
         '2',
         "two that differ only in case",
         {},
         {}},
        {"an @LIST that cannot be read",
         create + L"@" + Quoted(HallDir / L"none.txt"),
         '2',
         "an @LIST that cannot be read",
         {},
         {}},
        {"a key no build can have",
         create + L"--key 00000000000000000000000000000000 Bin\\k.dll",
         '2',
         "that no build can have",
         {},
         {}},
        {"a ROOT that is a file",
         L"verify --dir " + Quoted(HallDir / L"Bin\\k.dll"),
         '2',
         "a ROOT that is a file",
         {},
         {}},
        {"a hall that does not exist",
         L"verify --hall " + Quoted(HallDir / L"None"),
         '2',
         "does not exist",
         {},
         {}},
        {"a --scan folder that does not exist",
         L"create --dir " + Quoted(HallDir / L"None") + L" --tag RevuvIrez --scan",
         '2',
         "does not exist",
         {},
         {}},
        {"an --out that is a PE file",
         create + L"--out " + Quoted(OtherDir / L"Other.dll") + L" Bin\\k.dll",
         '2',
         "an --out that is a file being sealed, a PE file",
         {},
         {}},
        {"a policy file that does not parse",
         verify,
         '2',
         "policy file that cannot be read or used",
         [policy] { WriteText(policy, "Pattern=x\r\n"); },
         {}},
        {"a policy file another process holds", verify, '2', "policy file that cannot be read or used",
         [policy] { WriteText(policy, "[Exclude]\r\nPattern=x\r\n"); }, policy},
        {"a missing file to seal",
         createTemp + L"Other.dll Gone.dll",
         '2',
         "a file that cannot be read",
         {},
         {}},
        {"a file that is no PE file",
         create + L"notes.txt",
         '2',
         "a file that cannot be read or analysed",
         {},
         {}},
        {"a manifest that cannot be written",
         create + L"--out " + Quoted(HallDir / L"None\\x.dat") + L" Bin\\k.dll",
         '2',
         "a manifest that cannot be written",
         {},
         {}},
        {"a create while another run holds the hall's lock", L"create --hall " + Hall(), '3',
         "another run holds", [lock] { WriteText(lock, "process 1\n"); }, lock},
    };
    std::set<char> tried;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        tried.insert(c.Code);
        // Checked apart from the run, so a phrase missing from --help is reported even if the tool
        // itself ends with the right code.
        EXPECT_TRUE(Contains(entry(c.Code), c.Stated)) << "the entry for " << c.Code << ": " << entry(c.Code);
        // The change comes before the hold, since a file held without sharing could not be written
        // by the test either.
        if (c.Change)
            c.Change();
        SealRun run;
        {
            // The inner block closes the handle as soon as the tool has ended. The clean-up below
            // could not delete the policy or seal the hall again while a file was still held.
            std::unique_ptr<HeldFile> held;
            if (!c.Held.empty())
                held = std::make_unique<HeldFile>(c.Held, /* share */ 0);
            run = Tool.Run(c.Arguments);
        }
        // The code is kept as a character to match the table's rows, so '3' - '0' gives the number
        // 3.
        EXPECT_EQ(static_cast<DWORD>(c.Code - '0'), run.ExitCode) << run.Err;
        // The order matters: the policy goes first, because a broken one would make the create
        // below fail, and Chess.dll is put back before it is sealed again. That create then
        // replaces whatever the case did to the manifests. It is an ASSERT, as later cases would
        // fail for the wrong reason on a hall that is not whole.
        DeleteIfPresent(policy);
        CopyFileTo(Library(), HallDir / L"Chess\\Chess.dll");
        ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    }
    // Every row has a case, and every case's code is a row.
    std::set<char> stated;
    // Comparing the two sets works both ways: a row without a case and a case whose code has no
    // row each make them differ.
    for (const std::string& row : rows)
        stated.insert(row[0]);
    EXPECT_EQ(stated, tried);
}

// A program that reads the JSON output must learn of a failed run from that output alone. The
// cases fail at different points, from reading the options to analysing a file, and all must end
// in the same form.
TEST_F(SealInputsTest, AnUnusableRunEndsWithOneJsonErrorObject)
{
    ASSERT_EQ(0u, Tool.Run(L"create --hall " + Hall()).ExitCode);
    // The pattern stands before any [Exclude] section, which makes this policy unusable. It lies
    // in OtherDir, so only the last case meets it.
    WriteText(OtherDir / L"RevuvIrezSeal.ini", "Pattern=x\r\n");
    // The format stands before the mistake in some cases and after it in others. The object is
    // expected in both.
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        const char* Message;
    } cases[] = {
        {"a missing hall", L"verify --hall " + Quoted(HallDir / L"None") + L" --format json",
         "does not exist"},
        {"a bad option after the format", L"verify --format json --dir " + Hall() + L" --force",
         "unknown option"},
        {"a ROOT that is a file", L"verify --format json --dir " + Quoted(HallDir / L"Bin\\k.dll"),
         "is not a folder"},
        {"a file create cannot seal",
         L"create --format json --dir " + Hall() + L" --tag RevuvIrez Bin\\k.dll Gone.dll", "cannot analyse"},
        {"a policy file that does not parse", L"create --hall " + Quoted(OtherDir.Path()) + L" --format=json",
         "is not a Pattern=PATTERN"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(2u, run.ExitCode) << run.Err;
        // The run's line, and the error object.
        ASSERT_EQ(2u, run.Out.size()) << run.Err;
        EXPECT_EQ(L"run", ParseJsonLine(run.Out.front()).at("type"));
        const auto fields = ParseJsonLine(run.Out.back());
        EXPECT_EQ(L"error", fields.at("type"));
        EXPECT_EQ(L"2", fields.at("exitCode"));
        // The message is the first error the standard error shows, without the tool's prefix.
        const std::string first = SplitLines(run.Err).front();
        EXPECT_TRUE(Contains(Narrow(fields.at("message")), c.Message)) << Narrow(fields.at("message"));
        // The standard error may end its lines with a carriage return, which is cut before
        // comparing. On an empty line find_last_not_of gives npos, and adding 1 makes it 0, so the
        // result is simply empty.
        EXPECT_EQ("RevuvIrezSeal: " + Narrow(fields.at("message")),
                  first.substr(0, first.find_last_not_of('\r') + 1));
    }
    // In text, and for a run that works, no such object.
    EXPECT_TRUE(Tool.Run(L"verify --hall " + Quoted(HallDir / L"None")).Out.empty());
    // The counterpart: a run that works ends in its summary, so the last line's type is enough to
    // tell the two outcomes apart.
    const SealRun verified = Tool.Run(L"verify --hall " + Hall() + L" --format json");
    ASSERT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(L"summary", ParseJsonLine(verified.Out.back()).at("type"));
}

// Each case provokes a known system error through a real file or path, and the expected text is
// fetched from the system at run time. No wording is fixed here, so the test does not depend on
// the language of Windows.
TEST_F(SealInputsTest, ErrorsGiveTheSystemsTextWithTheNumber)
{
    // A folder with a name like a file's: opening it as an ordinary file is refused with access
    // denied, not with a missing file.
    ASSERT_TRUE(CreateDirectoryW((HallDir / L"Folder.txt").c_str(), nullptr));
    // Held until the test ends and shared with no one, so the tool's attempt to read it gives a
    // sharing violation. The other cases do not name this library.
    const HeldFile held(HallDir / L"Bin\\k.dll", /* share */ 0);
    ASSERT_TRUE(held.Held());
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        DWORD Error;
    } cases[] = {
        {"a missing file", L"dump --file " + Quoted(HallDir / L"none.dat"), ERROR_FILE_NOT_FOUND},
        {"a missing folder", L"dump --file " + Quoted(HallDir / L"None\\x.dat"), ERROR_PATH_NOT_FOUND},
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
        // Only failure is required here. Which code belongs to which failure is settled by the
        // test of the exit-code table.
        EXPECT_NE(0u, run.ExitCode);
        EXPECT_TRUE(Contains(run.Err, SystemText(c.Error))) << run.Err;
    }
}

// Each pattern is judged by what it leaves in the manifest as well as by the warnings, so a
// pattern that matches too much or too little is noticed even if the tool says nothing.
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
        // The paths expected in the manifest, in the order in which it lists them. Chess\Chess.dll
        // is in no list, as a scan from the hall's root does not take in the game's library. The
        // last two cases list all six others, because their patterns match nothing.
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
        // Every --exclude warning is counted, so that a case which expects none also fails on a
        // warning about an unforeseen pattern.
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
    // Chess.dll lies only in the game's folder and none.dll nowhere. If each folder were judged by
    // itself, the hall's own would call the first pattern unused.
    const SealRun verified =
        Tool.Run(L"verify --hall " + Hall() + L" --exclude Chess.dll --exclude none.dll");
    EXPECT_FALSE(Contains(verified.Err, "\"Chess.dll\" left out nothing")) << verified.Err;
    EXPECT_TRUE(Contains(verified.Err, "\"none.dll\" left out nothing")) << verified.Err;
}

// A plain TEST without the fixture, because no case gets as far as a hall. "Hall" is only an
// argument here, and the test lays out no folder for it.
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
    // The number gives each case its own pair of files. It is raised for the output file and used
    // again for the error file, so the first case writes out1.txt and err1.txt.
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        ProcessOptions options;
        options.Arguments = c.Arguments;
        options.StandardOutput = dir / (L"out" + std::to_wstring(++run) + L".txt");
        options.StandardError = dir / (L"err" + std::to_wstring(run) + L".txt");
        EXPECT_EQ(c.ExitCode, RunToEnd(ExeDir() + L"\\HallDemo.exe", options));
        // Read only after RunToEnd has returned, when the demo has written all it has to say.
        const std::string out = ReadText(options.StandardOutput);
        const std::string err = ReadText(options.StandardError);
        // Null asks for an empty stream, not merely for one that goes unchecked: help must leave
        // the standard error empty, and a refusal the standard output.
        EXPECT_TRUE(c.Out == nullptr ? out.empty() : Contains(out, c.Out)) << out;
        EXPECT_TRUE(c.Err == nullptr ? err.empty() : Contains(err, c.Err)) << err;
        // This also covers the cases that name a hall and then ask for help or give a bad option,
        // where starting first and checking later would be the mistake.
        EXPECT_FALSE(Contains(out + err, "the hall ended")) << "a hall was started";
    }
}

} // namespace
