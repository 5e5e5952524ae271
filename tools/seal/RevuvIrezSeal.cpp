// RevuvIrezSeal: makes, prints and checks the hall's integrity manifests. Run "RevuvIrezSeal --help".
#include "ConsoleText.h"
#include "HexText.h"
#include "PathList.h"
#include "SealCommands.h"

#include "manifest/ManifestKey.h"

#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace RevuvIrez;

namespace
{

constexpr wchar_t HelpText[] = LR"(RevuvIrezSeal: makes, prints and checks the hall's integrity manifests.

  RevuvIrezSeal create --dir ROOT --tag TAG [--out FILE] [--key HEX32] [--deterministic] PATH... | @LIST
      Seals the PE files ROOT\PATH into a manifest of version 1 (by default ROOT\RevuvIrezSeal.dat).
      Each PATH is relative to ROOT and is stored as written, with / turned into \; its record holds
      the file's entry point and the MD5 of its .text code section. The hall manifest's tag is
      RevuvIrez; a game's manifest (GameSeal.dat) carries the game's name. If any PATH cannot be
      analysed, or has no code section that the host's analyzer finds (so that no record could
      protect it), no file is written. The records keep the order of the PATHs.
      @LIST stands for the paths in the file LIST, one a line, in UTF-8 (with or without a byte-order
      mark) or in UTF-16 with one; empty lines are skipped.
      --deterministic: the bytes the format leaves free (header bits, padding, salt) are the first ten
      bytes of the MD5 of the key followed by the manifest's body, so the same files and key always
      give the same manifest; without it they are random, so two seals of the same files differ.

  RevuvIrezSeal create --dir ROOT --tag TAG --scan [--exclude PATTERN]... [--out FILE] [--key HEX32]
                       [--deterministic]
      Seals every PE file below ROOT, found by its content ("MZ" and "PE\0\0", whatever its name), in
      the order of the paths' UTF-16 code units. The folders that ROOT\config.ini names in ConfPath=
      lines (the games, which have manifests of their own) are left out, and so is whatever an
      --exclude PATTERN matches. A file without a code section that the host's analyzer finds
      (resource-only and forwarder libraries, every 64-bit PE32+ file) is named and left out. A file
      that cannot be read or analysed stops the run, and nothing is written.

  RevuvIrezSeal create --hall ROOT [--exclude PATTERN]... [--key HEX32] [--deterministic]
      Seals a whole hall: ROOT\RevuvIrezSeal.dat as --scan makes it, and for every game that
      config\Dynamic\AuxClientData.ini names ([FileSignCheck] GameNum, Game0, Game1, ...) a
      GameSeal.dat in the game's folder (found through config.ini as the host finds it) of every PE
      file below that folder, tagged with the game's name as the settings write it. Other games'
      folders inside a game's folder are left out of its manifest. All manifests or none are written.
      Exit 0 when every manifest was written, 1 when none was, 2 for bad arguments.

  PATTERN (--exclude, repeatable) is matched against a file's path relative to the folder of its
  manifest. / and \ are the same; ASCII letters match without regard to case, as in the host's
  lookups; ? is one character and * any run of characters within one part of the path, ** any run
  across parts. A PATTERN without a separator is tried on every folder and file name ("Tools",
  "*.tmp.dll"); one with a separator on the whole path and each folder it lies in ("Redist\x64").

  RevuvIrezSeal dump --file FILE [--key HEX32] [--format text|json]
      Prints "tag: T", "version: N" and "count: N", then one line per record:
      the entry point (8 hex digits), the digest (32 hex digits) and the path as stored.
      Exit 0 when the body was read to its end, 1 when it ended early (the records before that are
      printed), 2 when the file cannot be read or decrypted.

  RevuvIrezSeal verify --dir ROOT [--file FILE] [--tag TAG] [--key HEX32] [--format text|json] [--strict]
      Checks every record of the manifest (by default ROOT\RevuvIrezSeal.dat, tag RevuvIrez) against
      the file below ROOT as the host does, printing one line per record: OK, MISMATCH, MISSING,
      ANALYZE-FAILED or UNPROTECTED (the record matches, but the file has no code section the host's
      analyzer finds, so it would match whatever the file became), then the path.

  RevuvIrezSeal verify --hall ROOT [--exclude PATTERN]... [--key HEX32] [--format text|json] [--strict]
      Checks what the host checks: the hall manifest, and for every game that AuxClientData.ini names
      its GameSeal.dat in the folder config.ini gives, each line prefixed by the manifest's tag
      ("Chess: OK Chess.dll"). A game that no ConfPath= line names is GAME-NOT-FOUND, one whose folder
      is missing GAME-FOLDER-MISSING, and a GameSeal.dat the host cannot load MANIFEST-FAILED. Then
      every PE file below the hall (and below the games' folders) that no manifest lists: UNLISTED.
      Exit 0 when nothing failed; 1 when a file is not OK or a manifest failed (or ended early), and
      with --strict also for a warning (UNPROTECTED, UNLISTED, GAME-NOT-FOUND, GAME-FOLDER-MISSING);
      2 when the (hall) manifest is not found, not decryptable or has another tag.

  --format json  one JSON object a line: verify {"type":"file","tag","status","path","file"[,"detail"]},
                 {"type":"manifest","tag","status","file","detail"} and a last {"type":"summary",
                 "files","ok","warnings","failures","exitCode"}; dump {"type":"head","tag","version",
                 "count"}, then {"type":"record","entryPoint","digest","path"}. Texts are escaped so
                 that only ASCII comes out (\uXXXX for the rest, surrogate pairs as two escapes).
  --key HEX32    the 16-byte key of another deployment, as 32 hexadecimal digits; without it the key
                 this tool was built with is used (the build setting REVUVIREZ_MANIFEST_KEY).
  --help         shows this text.
An option's value follows it as the next argument or after "=" (--tag=RevuvIrez). "--" ends the
options; every argument behind it is a PATH, also one that begins with @. On a console, long runs
show "N of M files" on the standard error while they go on; never in a pipe or a file.)";

[[nodiscard]] bool IsHelp(const std::wstring& argument)
{
    return argument == L"--help" || argument == L"-h" || argument == L"/?" || argument == L"help";
}

[[nodiscard]] int Usage(const std::wstring& message)
{
    PrintError(message);
    PrintError(L"run \"RevuvIrezSeal --help\" for the usage");
    return SealExitUnusable;
}

// The commands, as bits of the options' masks.
constexpr unsigned Create = 1;
constexpr unsigned Dump = 2;
constexpr unsigned Verify = 4;

constexpr struct
{
    const wchar_t* Name;
    unsigned Bit;
} Commands[] = {{L"create", Create}, {L"dump", Dump}, {L"verify", Verify}};

// What an option is: the commands that take it, and where its value goes.
enum class OptionKind
{
    Text,       // one value, given once
    Repeatable, // one value each time, all kept
    Flag,       // no value
};

// One option: its name, the commands that take it and how it takes a value.
struct OptionRule
{
    const wchar_t* Name;
    unsigned Commands;
    OptionKind Kind;
};

constexpr OptionRule Options[] = {
    {L"--dir", Create | Verify, OptionKind::Text},  {L"--hall", Create | Verify, OptionKind::Text},
    {L"--tag", Create | Verify, OptionKind::Text},  {L"--out", Create, OptionKind::Text},
    {L"--file", Dump | Verify, OptionKind::Text},   {L"--key", Create | Dump | Verify, OptionKind::Text},
    {L"--format", Dump | Verify, OptionKind::Text}, {L"--exclude", Create | Verify, OptionKind::Repeatable},
    {L"--deterministic", Create, OptionKind::Flag}, {L"--scan", Create, OptionKind::Flag},
    {L"--strict", Verify, OptionKind::Flag},
};

// The parsed values of the single-valued options and the flags, by name.
struct ParsedOptions
{
    std::map<std::wstring, std::wstring> Values;
    std::set<std::wstring> Flags;
    bool Has(const wchar_t* name) const { return Values.count(name) != 0 || Flags.count(name) != 0; }
};

// Whether the options given fit together, and the message when they do not.
[[nodiscard]] int CheckCombination(unsigned command, const ParsedOptions& options,
                                   const SealArguments& arguments)
{
    const bool hall = options.Has(L"--hall");
    if (hall && options.Has(L"--dir"))
        return Usage(L"--hall and --dir exclude each other");
    if (command == Create)
    {
        if (hall)
        {
            for (const wchar_t* other : {L"--tag", L"--out", L"--scan"})
            {
                if (options.Has(other))
                    return Usage(std::wstring(L"create --hall takes no ") + other +
                                 L": the manifests, their names and tags come from the hall's settings");
            }
            if (!arguments.Paths.empty())
                return Usage(L"create --hall takes no PATH: it seals every PE file it finds");
            return SealExitSuccess;
        }
        if (!options.Has(L"--dir"))
            return Usage(L"create needs --dir ROOT (or --hall ROOT)");
        if (!options.Has(L"--tag"))
            return Usage(L"create needs --tag TAG");
        if (options.Has(L"--scan"))
        {
            if (!arguments.Paths.empty())
                return Usage(L"create --scan takes no PATH: it seals every PE file below --dir");
            return SealExitSuccess;
        }
        if (!arguments.Excludes.empty())
            return Usage(L"--exclude goes with --scan or --hall");
        if (arguments.Paths.empty())
            return Usage(L"create needs at least one PATH to seal (or --scan)");
        return SealExitSuccess;
    }
    if (command == Dump)
    {
        if (!options.Has(L"--file"))
            return Usage(L"dump needs --file FILE");
        return SealExitSuccess;
    }
    if (hall)
    {
        for (const wchar_t* other : {L"--file", L"--tag"})
        {
            if (options.Has(other))
                return Usage(std::wstring(L"verify --hall takes no ") + other +
                             L": the manifests and their tags come from the hall's settings");
        }
        return SealExitSuccess;
    }
    if (!options.Has(L"--dir"))
        return Usage(L"verify needs --dir ROOT (or --hall ROOT)");
    if (!arguments.Excludes.empty())
        return Usage(L"--exclude goes with verify --hall");
    return SealExitSuccess;
}

// The command line read: the command, its options and its paths, or that help was shown.
struct ParsedCommand
{
    unsigned Command = 0;
    std::wstring CommandName;
    ParsedOptions Options;
    SealArguments Arguments; // only Paths and Excludes, until TakeValues fills in the rest
    bool HelpShown = false;
};

// Adds a PATH argument, or the paths of an @LIST one, to parsed.
[[nodiscard]] int AddPathArgument(const std::wstring& argument, bool optionsEnded, ParsedCommand& parsed)
{
    if (parsed.Command != Create)
        return Usage(L"unexpected argument \"" + argument + L"\" for " + parsed.CommandName);
    if (!optionsEnded && argument.size() > 1 && argument[0] == L'@')
    {
        std::wstring problem;
        if (!ReadPathList(argument.substr(1), parsed.Arguments.Paths, problem))
            return Usage(L"the path list " + argument.substr(1) + L" " + problem);
        return SealExitSuccess;
    }
    parsed.Arguments.Paths.push_back(argument);
    return SealExitSuccess;
}

// Adds the option at argv[i] (and its value, which may be the next argument: i then moves on to it).
[[nodiscard]] int AddOption(int argc, wchar_t** argv, int& i, ParsedCommand& parsed)
{
    const std::wstring argument = argv[i];
    const size_t equals = argument.find(L'=');
    const std::wstring name = argument.substr(0, equals);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : Options)
    {
        if (name == candidate.Name && (candidate.Commands & parsed.Command) != 0)
            rule = &candidate;
    }
    if (rule == nullptr)
        return Usage(L"unknown option " + name + L" for " + parsed.CommandName);
    if (rule->Kind == OptionKind::Flag)
    {
        if (equals != std::wstring::npos)
            return Usage(L"option " + name + L" takes no value");
        if (!parsed.Options.Flags.insert(name).second)
            return Usage(L"option " + name + L" is given twice");
        return SealExitSuccess;
    }
    std::wstring value;
    if (equals != std::wstring::npos)
        value = argument.substr(equals + 1);
    else if (i + 1 < argc)
        value = argv[++i];
    else
        return Usage(L"option " + name + L" needs a value");
    if (value.empty())
        return Usage(L"option " + name + L" needs a value");
    if (rule->Kind == OptionKind::Repeatable)
    {
        parsed.Arguments.Excludes.push_back(value);
        return SealExitSuccess;
    }
    if (!parsed.Options.Values.emplace(name, value).second)
        return Usage(L"option " + name + L" is given twice");
    return SealExitSuccess;
}

// Reads the command, its options and its paths, in the order given: the first fault is the one
// reported, and help asked for before any fault is shown.
[[nodiscard]] int ParseCommandLine(int argc, wchar_t** argv, ParsedCommand& parsed)
{
    if (argc < 2)
        return Usage(L"no command given");
    parsed.CommandName = argv[1];
    if (IsHelp(parsed.CommandName))
    {
        PrintLine(HelpText);
        parsed.HelpShown = true;
        return SealExitSuccess;
    }
    for (const auto& candidate : Commands)
    {
        if (parsed.CommandName == candidate.Name)
            parsed.Command = candidate.Bit;
    }
    if (parsed.Command == 0)
        return Usage(L"unknown command \"" + parsed.CommandName + L"\"");

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        int status = SealExitSuccess;
        if (optionsEnded || argument.compare(0, 2, L"--") != 0)
            status = AddPathArgument(argument, optionsEnded, parsed);
        else if (argument == L"--")
            optionsEnded = true;
        else if (IsHelp(argument))
        {
            PrintLine(HelpText);
            parsed.HelpShown = true;
            return SealExitSuccess;
        }
        else
            status = AddOption(argc, argv, i, parsed);
        if (status != SealExitSuccess)
            return status;
    }
    return SealExitSuccess;
}

// Turns the options' texts into arguments: roots without their trailing separator, the key, the format
// and the flags.
[[nodiscard]] int TakeValues(ParsedOptions& options, SealArguments& arguments)
{
    std::memcpy(arguments.Key, ManifestKey, sizeof(arguments.Key));
    for (auto& [name, value] : options.Values)
    {
        if (name == L"--dir" || name == L"--hall")
        {
            // The record keys are ROOT + "\" + PATH, so one trailing separator of ROOT goes.
            if (value.size() > 1 && (value.back() == L'\\' || value.back() == L'/'))
                value.pop_back();
        }
    }
    const auto value = [&options](const wchar_t* name) -> std::optional<std::wstring> {
        const auto found = options.Values.find(name);
        return found == options.Values.end() ? std::nullopt : std::optional<std::wstring>(found->second);
    };
    arguments.Dir = value(L"--dir");
    arguments.Hall = value(L"--hall");
    arguments.Tag = value(L"--tag");
    arguments.Out = value(L"--out");
    arguments.File = value(L"--file");
    if (const auto key = value(L"--key"); key && !ParseHexKey(*key, arguments.Key))
        return Usage(L"--key needs 32 hexadecimal digits (16 bytes), not \"" + *key + L"\"");
    if (const auto format = value(L"--format"))
    {
        if (*format == L"json")
            arguments.Format = SealFormat::Json;
        else if (*format != L"text")
            return Usage(L"--format is text or json, not \"" + *format + L"\"");
    }
    arguments.Deterministic = options.Flags.count(L"--deterministic") != 0;
    arguments.Scan = options.Flags.count(L"--scan") != 0;
    arguments.Strict = options.Flags.count(L"--strict") != 0;
    return SealExitSuccess;
}

[[nodiscard]] int Run(int argc, wchar_t** argv)
{
    ParsedCommand parsed;
    if (const int status = ParseCommandLine(argc, argv, parsed);
        status != SealExitSuccess || parsed.HelpShown)
        return status;
    if (const int status = TakeValues(parsed.Options, parsed.Arguments); status != SealExitSuccess)
        return status;
    if (const int status = CheckCombination(parsed.Command, parsed.Options, parsed.Arguments);
        status != SealExitSuccess)
        return status;

    if (parsed.Command == Create)
        return RunCreate(parsed.Arguments);
    if (parsed.Command == Dump)
        return RunDump(parsed.Arguments);
    return RunVerify(parsed.Arguments);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        PrintError(L"out of memory");
        return SealExitUnusable;
    }
    catch (const std::exception&)
    {
        PrintError(L"an unexpected error ended the run");
        return SealExitUnusable;
    }
}
