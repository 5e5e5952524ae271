// RevuvIrezSeal: makes, prints and checks the hall's integrity manifests. Run "RevuvIrezSeal --help".
#include "ConsoleText.h"
#include "HexText.h"
#include "SealCommands.h"

#include "manifest/ManifestKey.h"

#include <cstring>
#include <exception>
#include <string>

using namespace RevuvIrez;

namespace
{

constexpr wchar_t HelpText[] = LR"(RevuvIrezSeal: makes, prints and checks the hall's integrity manifests.

  RevuvIrezSeal create --dir ROOT --tag TAG [--out FILE] [--key HEX32] [--deterministic] PATH...
      Seals the PE files ROOT\PATH into a manifest of version 1 (by default ROOT\RevuvIrezSeal.dat).
      Each PATH is relative to ROOT and is stored as written, with / turned into \; its record holds
      the file's entry point and the MD5 of its .text code section. The hall manifest's tag is
      RevuvIrez; a game's manifest (GameSeal.dat) carries the game's name. If any PATH cannot be
      analysed, no file is written. The records keep the order of the PATHs.
      --deterministic: the bytes the format leaves free (header bits, padding, salt) are the first ten
      bytes of the MD5 of the key followed by the manifest's body, so the same files and key always
      give the same manifest; without it they are random, so two seals of the same files differ.
      Exit 0 when the manifest was written, 1 when it was not, 2 for bad arguments.

  RevuvIrezSeal dump --file FILE [--key HEX32]
      Prints "tag: T", "version: N" and "count: N", then one line per record:
      the entry point (8 hex digits), the digest (32 hex digits) and the path as stored.
      Exit 0 when the body was read to its end, 1 when it ended early (the records before that are
      printed), 2 when the file cannot be read or decrypted.

  RevuvIrezSeal verify --dir ROOT [--file FILE] [--tag TAG] [--key HEX32]
      Checks every record of the manifest (by default ROOT\RevuvIrezSeal.dat, tag RevuvIrez) against
      the file below ROOT as the host does, printing one line per record: OK, MISMATCH, MISSING or
      ANALYZE-FAILED, then the path. Exit 0 when all are OK, 1 when any is not (or the body ended
      early), 2 when the manifest is not found, not decryptable or has another tag.

  --key HEX32   the 16-byte key of another deployment, as 32 hexadecimal digits; without it the key
                this tool was built with is used (the build setting REVUVIREZ_MANIFEST_KEY).
  --help        shows this text.
An option's value follows it as the next argument or after "=" (--tag=RevuvIrez). "--" ends the
options; every argument behind it is a PATH.)";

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

// The options one command accepts.
struct CommandOptions
{
    const wchar_t* Name;
    bool Dir, Tag, Out, File, Paths;
};

constexpr CommandOptions Commands[] = {
    {L"create", true, true, true, false, true},
    {L"dump", false, false, false, true, false},
    {L"verify", true, true, false, true, false},
};

[[nodiscard]] int Run(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage(L"no command given");
    const std::wstring commandName = argv[1];
    if (IsHelp(commandName))
    {
        PrintLine(HelpText);
        return SealExitSuccess;
    }
    const CommandOptions* command = nullptr;
    for (const CommandOptions& candidate : Commands)
    {
        if (commandName == candidate.Name)
            command = &candidate;
    }
    if (command == nullptr)
        return Usage(L"unknown command \"" + commandName + L"\"");

    SealArguments arguments;
    std::memcpy(arguments.Key, ManifestKey, sizeof(arguments.Key));
    bool keyGiven = false;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        if (optionsEnded || argument.compare(0, 2, L"--") != 0)
        {
            if (!command->Paths)
                return Usage(L"unexpected argument \"" + argument + L"\" for " + commandName);
            arguments.Paths.push_back(argument);
            continue;
        }
        if (argument == L"--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument == L"--deterministic" && command->Paths)
        {
            if (arguments.Deterministic)
                return Usage(L"option --deterministic is given twice");
            arguments.Deterministic = true;
            continue;
        }
        if (IsHelp(argument))
        {
            PrintLine(HelpText);
            return SealExitSuccess;
        }
        const size_t equals = argument.find(L'=');
        const std::wstring name = argument.substr(0, equals);
        std::wstring value;
        if (equals != std::wstring::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return Usage(L"option " + name + L" needs a value");

        std::optional<std::wstring>* slot = nullptr;
        if (name == L"--dir" && command->Dir)
            slot = &arguments.Dir;
        else if (name == L"--tag" && command->Tag)
            slot = &arguments.Tag;
        else if (name == L"--out" && command->Out)
            slot = &arguments.Out;
        else if (name == L"--file" && command->File)
            slot = &arguments.File;
        else if (name == L"--key")
        {
            if (keyGiven)
                return Usage(L"option --key is given twice");
            if (!ParseHexKey(value, arguments.Key))
                return Usage(L"--key needs 32 hexadecimal digits (16 bytes), not \"" + value + L"\"");
            keyGiven = true;
            continue;
        }
        else
            return Usage(L"unknown option " + name + L" for " + commandName);
        if (slot->has_value())
            return Usage(L"option " + name + L" is given twice");
        if (value.empty())
            return Usage(L"option " + name + L" needs a value");
        *slot = value;
    }

    if (command->Dir && !arguments.Dir)
        return Usage(commandName + L" needs --dir ROOT");
    if (arguments.Dir)
    {
        // The record keys are ROOT + "\" + PATH, so one trailing separator of ROOT goes.
        std::wstring& dir = *arguments.Dir;
        if (dir.size() > 1 && (dir.back() == L'\\' || dir.back() == L'/'))
            dir.pop_back();
    }
    if (commandName == L"create")
    {
        if (!arguments.Tag)
            return Usage(L"create needs --tag TAG");
        if (arguments.Paths.empty())
            return Usage(L"create needs at least one PATH to seal");
        return RunCreate(arguments);
    }
    if (commandName == L"dump")
    {
        if (!arguments.File)
            return Usage(L"dump needs --file FILE");
        return RunDump(arguments);
    }
    return RunVerify(arguments);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception&)
    {
        PrintError(L"out of memory");
        return SealExitUnusable;
    }
}
