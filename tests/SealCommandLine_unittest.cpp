// The sealing tool's command line read in process, from tables: arguments in, the command and its
// arguments or the exact refusal out, every combination rule among them; which command lines ask for
// JSON before they are read; and the help text against the option table.
#include "tools/seal/HexText.h"
#include "tools/seal/SealCommandLine.h"
#include "tools/seal/SealHelp.h"
#include "tools/seal/SealOptionRules.h"

#include "manifest/ManifestKey.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

using Arguments = std::vector<std::wstring>;

const wchar_t* CommandName(SealCommand command)
{
    switch (command)
    {
    case SealCommand::Create:
        return L"create";
    case SealCommand::Dump:
        return L"dump";
    case SealCommand::Verify:
        return L"verify";
    case SealCommand::Repair:
        return L"repair";
    case SealCommand::None:
        break;
    }
    return L"none";
}

// What a command line was read as, in one line: the command (or "help"), each value given as
// --name=value, the key only when it is not the build's, each flag, each pattern, and each path quoted
// (so that a blank at its end shows).
std::wstring Described(const SealCommandLine& parsed)
{
    if (parsed.HelpAsked)
        return L"help";
    const SealArguments& arguments = parsed.Arguments;
    std::wstring text = CommandName(parsed.Command);
    const std::pair<const wchar_t*, const std::optional<std::wstring>*> values[] = {
        {L"--dir", &arguments.Dir}, {L"--hall", &arguments.Hall}, {L"--tag", &arguments.Tag},
        {L"--out", &arguments.Out}, {L"--file", &arguments.File},
    };
    for (const auto& [name, value] : values)
        text += *value ? std::wstring(L" ") + name + L"=" + **value : L"";
    if (std::memcmp(arguments.Key, ManifestKey, sizeof(arguments.Key)) != 0)
        text += L" --key=" + FormatHex(arguments.Key, sizeof(arguments.Key));
    text += arguments.Format == SealFormat::Json ? L" --format=json" : L"";
    text += arguments.Deterministic ? L" --deterministic" : L"";
    text += arguments.Scan ? L" --scan" : L"";
    text += arguments.DryRun ? L" --dry-run" : L"";
    text += arguments.Strict ? L" --strict" : L"";
    text += arguments.AllowUnsealedHostLibrary ? L" --allow-unsealed-host-library" : L"";
    text += arguments.AllowGameOutsideHall ? L" --allow-game-outside-hall" : L"";
    for (const std::wstring& pattern : arguments.Excludes)
        text += L" --exclude=" + pattern;
    for (const std::wstring& path : arguments.Paths)
        text += L" \"" + path + L"\"";
    return text;
}

// One command line read: its exit code, and what it was read as or why it was refused.
struct Reading
{
    int ExitCode;
    std::wstring Text;
};

Reading Read(const Arguments& arguments)
{
    std::vector<const wchar_t*> argv = {L"RevuvIrezSeal.exe"};
    for (const std::wstring& argument : arguments)
        argv.push_back(argument.c_str());
    SealCommandLine parsed;
    const int exitCode = ParseSealCommandLine(static_cast<int>(argv.size()), argv.data(), parsed);
    if (exitCode == SealExitSuccess)
    {
        EXPECT_TRUE(parsed.Problem.empty()) << Narrow(parsed.Problem);
        return {exitCode, Described(parsed)};
    }
    return {exitCode, parsed.Problem};
}

// A case of a table: the command line, the exit code and what it was read as or the refusal.
struct Case
{
    const char* Name;
    Arguments Line;
    int ExitCode;
    std::wstring Expected;
};

void ExpectReadings(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const Reading reading = Read(c.Line);
        EXPECT_EQ(c.ExitCode, reading.ExitCode);
        EXPECT_EQ(Narrow(c.Expected), Narrow(reading.Text));
    }
}

// A folder that exists, a file in it, and a path list of three paths.
class SealCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parser takes a key from the environment when no option gives one: the test's shell gives none.
        ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_MANIFEST_KEY", nullptr) ||
                    GetLastError() == ERROR_ENVVAR_NOT_FOUND);
        WriteText(File, "not a folder");
        WriteText(List, "\xEF\xBB\xBF"
                        "Common\\Scribo.dll\r\n\r\nBin/Render.dll\n@at.dll\n");
    }

    TempDir Folder;
    const std::wstring Root = Folder.Path();
    const std::wstring File = Folder / L"file.txt";
    const std::wstring List = Folder / L"list.txt";
    const std::wstring Missing = Folder / L"none";
};

TEST_F(SealCommandLineTest, ReadsEachCommandWithItsOptionsAndPathsInTheOrderGiven)
{
    const std::wstring key = L"5276497A5365616C32345C930EA741D9";
    const std::wstring keyRead = L"5276497a5365616c32345c930ea741d9";
    ExpectReadings({
        {"create by name",
         {L"create", L"--dir", Root, L"--tag", L"RevuvIrez", L"a.dll", L"Bin\\b.dll"},
         0,
         L"create --dir=" + Root + L" --tag=RevuvIrez \"a.dll\" \"Bin\\b.dll\""},
        {"values after =, which may hold another =",
         {L"create", L"--dir=" + Root, L"--tag=a=b", L"--out=x.dat", L"a.dll"},
         0,
         L"create --dir=" + Root + L" --tag=a=b --out=x.dat \"a.dll\""},
        {"options and paths mixed, a path kept as typed",
         {L"create", L"a.dll ", L"--dir", Root, L"common\\SCRIBO.DLL", L"--tag", L"T"},
         0,
         L"create --dir=" + Root + L" --tag=T \"a.dll \" \"common\\SCRIBO.DLL\""},
        {"the next argument is the value, whatever it looks like",
         {L"create", L"--dir", Root, L"--tag", L"--scan", L"a.dll"},
         0,
         L"create --dir=" + Root + L" --tag=--scan \"a.dll\""},
        {"an @LIST's paths in its place",
         {L"create", L"--dir", Root, L"--tag", L"T", L"first.dll", L"@" + List, L"last.dll"},
         0,
         L"create --dir=" + Root +
             L" --tag=T \"first.dll\" \"Common\\Scribo.dll\" \"Bin/Render.dll\" \"@at.dll\" \"last.dll\""},
        {"a lone @ is a path",
         {L"create", L"--dir", Root, L"--tag", L"T", L"@"},
         0,
         L"create --dir=" + Root + L" --tag=T \"@\""},
        {"-- ends the options: what follows is a path, @ and -- included",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--", L"@" + List, L"--scan", L"--"},
         0,
         L"create --dir=" + Root + L" --tag=T \"@" + List + L"\" \"--scan\" \"--\""},
        {"-h after the command is a path",
         {L"create", L"--dir", Root, L"--tag", L"T", L"-h"},
         0,
         L"create --dir=" + Root + L" --tag=T \"-h\""},
        {"one trailing backslash of a root goes",
         {L"create", L"--dir", Root + L"\\\\", L"--tag", L"T", L"a"},
         0,
         L"create --dir=" + Root + L"\\ --tag=T \"a\""},
        {"one trailing slash of a root goes",
         {L"verify", L"--hall", Root + L"/"},
         0,
         L"verify --hall=" + Root},
        {"a root of one separator stays", {L"verify", L"--dir", L"\\"}, 0, L"verify --dir=\\"},
        {"a missing root is left to the command",
         {L"verify", L"--dir", Missing},
         0,
         L"verify --dir=" + Missing},
        {"scan with patterns and every flag of create",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--scan", L"--exclude", L"Tools", L"--deterministic",
          L"--exclude=**/Redist/**", L"--key", key},
         0,
         L"create --dir=" + Root + L" --tag=T --key=" + keyRead +
             L" --deterministic --scan --exclude=Tools --exclude=**/Redist/**"},
        {"create --hall",
         {L"create", L"--hall", Root, L"--allow-unsealed-host-library", L"--exclude", L"x",
          L"--allow-game-outside-hall"},
         0,
         L"create --hall=" + Root + L" --allow-unsealed-host-library --allow-game-outside-hall --exclude=x"},
        {"a pattern given twice is kept twice",
         {L"verify", L"--hall", Root, L"--exclude", L"a", L"--exclude=a"},
         0,
         L"verify --hall=" + Root + L" --exclude=a --exclude=a"},
        {"verify of one manifest",
         {L"verify", L"--dir", Root, L"--file", L"x.dat", L"--tag", L"Chess", L"--strict", L"--format",
          L"json"},
         0,
         L"verify --dir=" + Root + L" --tag=Chess --file=x.dat --format=json --strict"},
        {"--format text is the default",
         {L"dump", L"--file", L"x.dat", L"--format=text"},
         0,
         L"dump --file=x.dat"},
        {"dump under another key",
         {L"dump", L"--key=" + key, L"--file", L"x.dat"},
         0,
         L"dump --file=x.dat --key=" + keyRead},
    });
}

TEST_F(SealCommandLineTest, HelpAskedBeforeAnyFaultIsAllThatIsDone)
{
    ExpectReadings({
        {"--help", {L"--help"}, 0, L"help"},
        {"-h", {L"-h"}, 0, L"help"},
        {"/?", {L"/?"}, 0, L"help"},
        {"help", {L"help"}, 0, L"help"},
        {"help as the command, anything after it", {L"help", L"--bogus", L"x"}, 0, L"help"},
        {"--help after the command", {L"verify", L"--help"}, 0, L"help"},
        {"--help before a fault", {L"create", L"--dir", File, L"--help", L"--bogus"}, 0, L"help"},
        {"--help behind a fault",
         {L"create", L"--bogus", L"--help"},
         2,
         L"unknown option --bogus for create"},
        {"--help behind --", {L"dump", L"--", L"--help"}, 2, L"unexpected argument \"--help\" for dump"},
        {"--help of an unknown command", {L"seal", L"--help"}, 2, L"unknown command \"seal\""},
        {"-h after the command is no option", {L"dump", L"-h"}, 2, L"unexpected argument \"-h\" for dump"},
    });
}

TEST_F(SealCommandLineTest, RefusesWhatItCannotReadWithTheFirstFault)
{
    ExpectReadings({
        {"no command", {}, 2, L"no command given"},
        {"an unknown command", {L"Create"}, 2, L"unknown command \"Create\""},
        {"an unknown option", {L"create", L"--force"}, 2, L"unknown option --force for create"},
        {"an option of another command", {L"dump", L"--scan"}, 2, L"unknown option --scan for dump"},
        {"a value to an unknown option", {L"verify", L"--root=x"}, 2, L"unknown option --root for verify"},
        {"a single dash", {L"verify", L"-dir", Root}, 2, L"unexpected argument \"-dir\" for verify"},
        {"a flag with a value", {L"create", L"--scan=yes"}, 2, L"option --scan takes no value"},
        {"a flag with an empty value", {L"verify", L"--strict="}, 2, L"option --strict takes no value"},
        {"a flag twice", {L"create", L"--scan", L"--scan"}, 2, L"option --scan is given twice"},
        {"a flag twice, the second with a value",
         {L"create", L"--scan", L"--scan=1"},
         2,
         L"option --scan takes no value"},
        {"a value twice", {L"create", L"--tag", L"a", L"--tag=a"}, 2, L"option --tag is given twice"},
        {"no value at the end", {L"create", L"--dir", Root, L"--tag"}, 2, L"option --tag needs a value"},
        {"an empty value after =", {L"create", L"--tag="}, 2, L"option --tag needs a value"},
        {"an empty value as the next argument", {L"dump", L"--file", L""}, 2, L"option --file needs a value"},
        {"an empty pattern", {L"verify", L"--exclude="}, 2, L"option --exclude needs a value"},
        {"a path for dump",
         {L"dump", L"--file", L"x.dat", L"extra"},
         2,
         L"unexpected argument \"extra\" for dump"},
        {"a path for verify", {L"verify", L"x"}, 2, L"unexpected argument \"x\" for verify"},
        {"the first fault, not the last",
         {L"create", L"--bogus", L"--scan=1"},
         2,
         L"unknown option --bogus for create"},
    });
    // A list that cannot be read is named with the system's reason and its number.
    const Reading missing = Read({L"create", L"--dir", Root, L"--tag", L"T", L"@" + Missing});
    EXPECT_EQ(2, missing.ExitCode);
    const std::string cannotRead = "the path list " + Narrow(Missing) + " cannot be read: ";
    EXPECT_EQ(cannotRead, Narrow(missing.Text).substr(0, cannotRead.size()));
    EXPECT_EQ(" (error 2)", Narrow(missing.Text).substr(missing.Text.size() - 10));
    // A list is read where it stands: a fault before it is the one named.
    WriteBytes(List, {'B', 0, 'i', 0, 'n', 0});
    ExpectReadings({
        {"an @LIST in UTF-16 without its mark",
         {L"create", L"@" + List},
         2,
         L"the path list " + List + L" has a NUL character in line 1 (UTF-16 needs its byte-order mark)"},
        {"a fault before the list",
         {L"create", L"--bogus", L"@" + List},
         2,
         L"unknown option --bogus for create"},
    });
}

TEST_F(SealCommandLineTest, TakesTheKeyTheRootsAndTheFormatBeforeItHoldsTheOptionsAgainstEachOther)
{
    ExpectReadings({
        {"a key that is not hexadecimal",
         {L"dump", L"--file", L"x", L"--key", L"1234"},
         2,
         L"--key is not 32 hexadecimal digits (16 bytes); the value is not shown"},
        {"a key no build can have",
         {L"dump", L"--file", L"x", L"--key", L"00000000000000000000000000000000"},
         2,
         L"--key: byte 1 is not printable ASCII (0x20-0x7e), as the first ten bytes of every build's key "
         L"are; "
         L"no host could read what it seals"},
        {"--dir that is a file", {L"verify", L"--dir", File}, 2, L"--dir: " + File + L" is not a folder"},
        {"--hall that is a file, with a trailing separator",
         {L"verify", L"--hall", File + L"\\"},
         2,
         L"--hall: " + File + L" is not a folder"},
        {"another format",
         {L"dump", L"--file", L"x", L"--format", L"xml"},
         2,
         L"--format is text or json, not \"xml\""},
        {"the format's case counts",
         {L"dump", L"--file", L"x", L"--format", L"JSON"},
         2,
         L"--format is text or json, not \"JSON\""},
        // Each before the combination that --hall and --dir together break.
        {"the key before the roots",
         {L"verify", L"--dir", File, L"--hall", File, L"--key", L"xyz"},
         2,
         L"--key is not 32 hexadecimal digits (16 bytes); the value is not shown"},
        {"--dir before --hall",
         {L"verify", L"--hall", File, L"--dir", File},
         2,
         L"--dir: " + File + L" is not a folder"},
        {"the roots before the format",
         {L"verify", L"--format", L"xml", L"--hall", File, L"--dir", Root},
         2,
         L"--hall: " + File + L" is not a folder"},
        {"the format before the combinations",
         {L"verify", L"--format", L"xml", L"--hall", Root, L"--dir", Root},
         2,
         L"--format is text or json, not \"xml\""},
    });
}

// Every row of the combination rules, and which of two broken rules is named.
TEST_F(SealCommandLineTest, RefusesCombinationsByTheRulesInTheirOrder)
{
    const std::wstring hallTakes = L": the manifests, their names and tags come from the hall's settings";
    const std::wstring verifyTakes = L": the manifests and their tags come from the hall's settings";
    const std::vector<Case> cases = {
        {"create with --hall and --dir",
         {L"create", L"--hall", Root, L"--dir", Root},
         2,
         L"--hall and --dir exclude each other"},
        {"create --hall --tag",
         {L"create", L"--hall", Root, L"--tag", L"T"},
         2,
         L"create --hall takes no --tag" + hallTakes},
        {"create --hall --out",
         {L"create", L"--hall", Root, L"--out", L"x.dat"},
         2,
         L"create --hall takes no --out" + hallTakes},
        {"create --hall --scan",
         {L"create", L"--hall", Root, L"--scan"},
         2,
         L"create --hall takes no --scan" + hallTakes},
        {"create --hall with a path",
         {L"create", L"--hall", Root, L"a.dll"},
         2,
         L"create --hall takes no PATH: it seals every PE file it finds"},
        {"--allow-game-outside-hall without --hall",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--allow-game-outside-hall", L"a.dll"},
         2,
         L"--allow-game-outside-hall goes with create --hall, which seals the games' folders"},
        {"create without a root",
         {L"create", L"--tag", L"T", L"a.dll"},
         2,
         L"create needs --dir ROOT (or --hall ROOT)"},
        {"create without a tag", {L"create", L"--dir", Root, L"a.dll"}, 2, L"create needs --tag TAG"},
        {"create --scan with a path",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--scan", L"a.dll"},
         2,
         L"create --scan takes no PATH: it seals every PE file below --dir"},
        {"--exclude for create by name",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--exclude", L"x", L"a"},
         2,
         L"--exclude goes with --scan or --hall"},
        {"create without a path",
         {L"create", L"--dir", Root, L"--tag", L"T"},
         2,
         L"create needs at least one PATH to seal (or --scan)"},
        {"dump without a file", {L"dump", L"--format", L"json"}, 2, L"dump needs --file FILE"},
        // Neither key is read: a key file that does not exist is not what is named.
        {"--key with --key-file",
         {L"dump", L"--file", L"x", L"--key-file", Root + L"\\none.key", L"--key", L"xyz"},
         2,
         L"--key and --key-file exclude each other"},
        {"verify with --hall and --dir",
         {L"verify", L"--dir", Root, L"--hall", Root},
         2,
         L"--hall and --dir exclude each other"},
        {"verify --hall --file",
         {L"verify", L"--hall", Root, L"--file", L"x.dat"},
         2,
         L"verify --hall takes no --file" + verifyTakes},
        {"verify --hall --tag",
         {L"verify", L"--hall", Root, L"--tag", L"T"},
         2,
         L"verify --hall takes no --tag" + verifyTakes},
        {"verify without a root",
         {L"verify", L"--tag", L"T"},
         2,
         L"verify needs --dir ROOT (or --hall ROOT)"},
        {"--exclude for verify --dir",
         {L"verify", L"--dir", Root, L"--exclude", L"x"},
         2,
         L"--exclude goes with verify --hall"},
        {"repair without a hall", {L"repair"}, 2, L"repair needs --hall ROOT"},
        {"repair of a folder by --dir", {L"repair", L"--dir", Root}, 2, L"unknown option --dir for repair"},
        {"a dry run of verify",
         {L"verify", L"--hall", Root, L"--dry-run"},
         2,
         L"unknown option --dry-run for verify"},

        // Where two rules are broken, the earlier one of the table is named.
        {"--hall with --dir before all that --hall excludes",
         {L"create", L"--hall", Root, L"--dir", Root, L"--tag", L"T", L"--out", L"o", L"--scan", L"a"},
         2,
         L"--hall and --dir exclude each other"},
        {"--tag before --out before --scan, whatever their order",
         {L"create", L"--scan", L"--out", L"o", L"--tag", L"T", L"--hall", Root},
         2,
         L"create --hall takes no --tag" + hallTakes},
        {"--out before --scan",
         {L"create", L"a.dll", L"--scan", L"--out", L"o", L"--hall", Root},
         2,
         L"create --hall takes no --out" + hallTakes},
        {"--allow-game-outside-hall before a missing root",
         {L"create", L"--allow-game-outside-hall", L"--scan", L"a"},
         2,
         L"--allow-game-outside-hall goes with create --hall, which seals the games' folders"},
        {"a missing root before a missing tag",
         {L"create", L"--exclude", L"x"},
         2,
         L"create needs --dir ROOT (or --hall ROOT)"},
        {"a missing tag before a path with --scan",
         {L"create", L"--dir", Root, L"--scan", L"a"},
         2,
         L"create needs --tag TAG"},
        {"--exclude before a missing path",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--exclude", L"x"},
         2,
         L"--exclude goes with --scan or --hall"},
        {"verify --hall --file before --tag",
         {L"verify", L"--tag", L"T", L"--file", L"f", L"--hall", Root},
         2,
         L"verify --hall takes no --file" + verifyTakes},
        {"a missing root before --exclude",
         {L"verify", L"--exclude", L"x", L"--file", L"f"},
         2,
         L"verify needs --dir ROOT (or --hall ROOT)"},

        // What the rules allow.
        {"create --scan takes --exclude",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--scan", L"--exclude", L"x"},
         0,
         L"create --dir=" + Root + L" --tag=T --scan --exclude=x"},
        {"create --hall needs nothing else", {L"create", L"--hall", Root}, 0, L"create --hall=" + Root},
        {"create --hall as a dry run",
         {L"create", L"--dry-run", L"--hall", Root},
         0,
         L"create --hall=" + Root + L" --dry-run"},
        {"repair --hall", {L"repair", L"--hall", Root}, 0, L"repair --hall=" + Root},
        {"create by name with an @LIST",
         {L"create", L"--dir", Root, L"--tag", L"T", L"@" + List},
         0,
         L"create --dir=" + Root + L" --tag=T \"Common\\Scribo.dll\" \"Bin/Render.dll\" \"@at.dll\""},
        {"verify --dir with --file and --tag",
         {L"verify", L"--dir", Root, L"--file", L"f", L"--tag", L"T"},
         0,
         L"verify --dir=" + Root + L" --tag=T --file=f"},
        {"verify --dir takes --allow-unsealed-host-library",
         {L"verify", L"--dir", Root, L"--allow-unsealed-host-library"},
         0,
         L"verify --dir=" + Root + L" --allow-unsealed-host-library"},
        {"create by name takes --allow-unsealed-host-library",
         {L"create", L"--dir", Root, L"--tag", L"T", L"--allow-unsealed-host-library", L"a.dll"},
         0,
         L"create --dir=" + Root + L" --tag=T --allow-unsealed-host-library \"a.dll\""},
    };
    ExpectReadings(cases);

    // Each rule of the table is broken by a case above, which gets its message and its exit code.
    for (const CombinationRule& rule : CombinationRules())
    {
        SCOPED_TRACE(Narrow(rule.Message));
        const auto breaking = std::find_if(cases.begin(), cases.end(),
                                           [&rule](const Case& c) { return c.Expected == rule.Message; });
        ASSERT_NE(cases.end(), breaking) << "no case breaks this rule";
        EXPECT_EQ(rule.ExitCode, breaking->ExitCode);
    }
}

TEST(SealCommandLine, AsksForJsonOnlyBeforeTheOptionsEnd)
{
    const struct
    {
        const char* Name;
        std::vector<const wchar_t*> Line; // after the program
        bool Json;
    } cases[] = {
        {"two arguments", {L"verify", L"--format", L"json"}, true},
        {"after =", {L"dump", L"--format=json"}, true},
        {"among other options, the command line refused or not",
         {L"verify", L"--force", L"--format", L"json"},
         true},
        {"text", {L"verify", L"--format", L"text"}, false},
        {"no value", {L"verify", L"--format"}, false},
        {"another case", {L"verify", L"--format", L"JSON"}, false},
        {"behind --", {L"create", L"--", L"--format", L"json"}, false},
        {"as the command", {L"--format=json"}, false},
        {"json as a value of another option", {L"verify", L"--tag", L"json"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<const wchar_t*> argv = {L"RevuvIrezSeal.exe"};
        argv.insert(argv.end(), c.Line.begin(), c.Line.end());
        EXPECT_EQ(c.Json, AsksForJson(static_cast<int>(argv.size()), argv.data()));
    }
}

TEST(SealHelpText, NamesEveryCommandAndEveryOptionOfTheTable)
{
    const std::wstring help = SealHelpText;
    for (const wchar_t* command :
         {L"RevuvIrezSeal create ", L"RevuvIrezSeal dump ", L"RevuvIrezSeal verify "})
        EXPECT_NE(std::wstring::npos, help.find(command)) << Narrow(command);
    // An option that takes a value is shown with it ("--tag TAG").
    for (const OptionRule& option : OptionRules())
    {
        const std::wstring shown = std::wstring(option.Name) + (option.Kind == OptionKind::Flag ? L"" : L" ");
        EXPECT_NE(std::wstring::npos, help.find(shown)) << Narrow(option.Name);
    }
}

} // namespace
