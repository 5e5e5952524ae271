#include "SealCommandLine.h"

#include "PathList.h"   // ReadPathList
#include "SealChecks.h" // IsFolderOrMissing
#include "SealKey.h"    // TakeKey
#include "SealOptionRules.h"

#include <cwchar> // std::wcscmp
#include <optional>

namespace RevuvIrez
{

namespace
{
// The commands, by the names the command line gives them.
constexpr struct
{
    const wchar_t* Name;
    SealCommand Command;
} Commands[] = {{L"create", SealCommand::Create},
                {L"dump", SealCommand::Dump},
                {L"verify", SealCommand::Verify},
                {L"repair", SealCommand::Repair}};

// The command line as it is read: what parsed will hold, and the options by name until their values
// are taken.
struct Reading
{
    SealCommandLine& Parsed;
    std::wstring CommandName;
    GivenOptions Options;
};

[[nodiscard]] bool IsHelp(const std::wstring& argument)
{
    return argument == L"--help" || argument == L"-h" || argument == L"/?" || argument == L"help";
}

// Refuses the command line with message. Throws std::bad_alloc.
[[nodiscard]] int Refuse(SealCommandLine& parsed, std::wstring message)
{
    parsed.Problem = std::move(message);
    return SealExitUnusable;
}

// Adds a PATH argument, or the paths of an @LIST one. Throws std::bad_alloc.
[[nodiscard]] int AddPathArgument(const std::wstring& argument, bool optionsEnded, Reading& reading)
{
    SealCommandLine& parsed = reading.Parsed;
    if (parsed.Command != SealCommand::Create)
        return Refuse(parsed, L"unexpected argument \"" + argument + L"\" for " + reading.CommandName);
    if (!optionsEnded && argument.size() > 1 && argument[0] == L'@')
    {
        std::wstring problem;
        if (!ReadPathList(argument.substr(1), parsed.Arguments.Paths, problem))
            return Refuse(parsed, L"the path list " + argument.substr(1) + L" " + problem);
        parsed.Arguments.Inputs.push_back(argument.substr(1));
        return SealExitSuccess;
    }
    parsed.Arguments.Paths.push_back(argument);
    return SealExitSuccess;
}

// Adds the option at argv[i] and its value, which may be the next argument: i then moves on to it.
// Throws std::bad_alloc.
[[nodiscard]] int AddOption(int argc, const wchar_t* const* argv, int& i, Reading& reading)
{
    SealCommandLine& parsed = reading.Parsed;
    const std::wstring argument = argv[i];
    const size_t equals = argument.find(L'=');
    const std::wstring name = argument.substr(0, equals);
    const OptionRule* rule = FindOption(name, parsed.Command);
    if (rule == nullptr)
        return Refuse(parsed, L"unknown option " + name + L" for " + reading.CommandName);
    const bool first = reading.Options.Names.insert(name).second;
    if (rule->Kind == OptionKind::Flag)
    {
        if (equals != std::wstring::npos)
            return Refuse(parsed, L"option " + name + L" takes no value");
        return first ? SealExitSuccess : Refuse(parsed, L"option " + name + L" is given twice");
    }
    std::wstring value;
    if (equals != std::wstring::npos)
        value = argument.substr(equals + 1);
    else if (i + 1 < argc)
        value = argv[++i];
    if (value.empty())
        return Refuse(parsed, L"option " + name + L" needs a value");
    if (rule->Kind == OptionKind::Repeatable)
    {
        parsed.Arguments.Excludes.push_back(value);
        return SealExitSuccess;
    }
    if (!reading.Options.Values.emplace(name, value).second)
        return Refuse(parsed, L"option " + name + L" is given twice");
    return SealExitSuccess;
}

// Reads the command, its options and its paths, in the order given. Throws std::bad_alloc.
[[nodiscard]] int ReadArguments(int argc, const wchar_t* const* argv, Reading& reading)
{
    SealCommandLine& parsed = reading.Parsed;
    if (argc < 2)
        return Refuse(parsed, L"no command given");
    reading.CommandName = argv[1];
    if (IsHelp(reading.CommandName))
    {
        parsed.HelpAsked = true;
        return SealExitSuccess;
    }
    for (const auto& candidate : Commands)
    {
        if (reading.CommandName == candidate.Name)
            parsed.Command = candidate.Command;
    }
    if (parsed.Command == SealCommand::None)
        return Refuse(parsed, L"unknown command \"" + reading.CommandName + L"\"");

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        int status = SealExitSuccess;
        if (optionsEnded || argument.compare(0, 2, L"--") != 0)
            status = AddPathArgument(argument, optionsEnded, reading);
        else if (argument == L"--")
            optionsEnded = true;
        else if (IsHelp(argument))
        {
            parsed.HelpAsked = true;
            return SealExitSuccess;
        }
        else
            status = AddOption(argc, argv, i, reading);
        if (status != SealExitSuccess)
            return status;
    }
    return SealExitSuccess;
}

// The value given to the option called name, if it was. Throws std::bad_alloc.
std::optional<std::wstring> ValueOf(const GivenOptions& options, const wchar_t* name)
{
    const auto found = options.Values.find(name);
    return found == options.Values.end() ? std::nullopt : std::optional<std::wstring>(found->second);
}

// Drops one trailing separator of --dir and --hall: the record keys are ROOT + "\" + PATH.
void TrimRoots(GivenOptions& options)
{
    for (const wchar_t* root : {L"--dir", L"--hall"})
    {
        const auto found = options.Values.find(root);
        if (found == options.Values.end())
            continue;
        std::wstring& value = found->second;
        if (value.size() > 1 && (value.back() == L'\\' || value.back() == L'/'))
            value.pop_back();
    }
}

// Turns the options' texts into arguments: the roots, the key, the format and the flags, checking the
// key before the roots and the roots before the format. Throws std::bad_alloc.
[[nodiscard]] int TakeValues(GivenOptions& options, SealCommandLine& parsed)
{
    SealArguments& arguments = parsed.Arguments;
    TrimRoots(options);
    arguments.Dir = ValueOf(options, L"--dir");
    arguments.Hall = ValueOf(options, L"--hall");
    arguments.Tag = ValueOf(options, L"--tag");
    arguments.Out = ValueOf(options, L"--out");
    arguments.File = ValueOf(options, L"--file");
    const auto keyFile = ValueOf(options, L"--key-file");
    if (keyFile)
        arguments.Inputs.push_back(*keyFile);
    // Both given break a combination rule, which says so; neither is read.
    if (!(options.Has(L"--key") && keyFile))
    {
        if (std::wstring problem; !TakeKey(ValueOf(options, L"--key"), keyFile, arguments.Key, problem))
            return Refuse(parsed, problem);
    }
    for (const wchar_t* root : {L"--dir", L"--hall"})
    {
        const auto value = ValueOf(options, root);
        if (std::wstring problem; value && !IsFolderOrMissing(*value, problem))
            return Refuse(parsed, std::wstring(root) + L": " + problem);
    }
    if (const auto format = ValueOf(options, L"--format"))
    {
        if (*format == L"json")
            arguments.Format = SealFormat::Json;
        else if (*format != L"text")
            return Refuse(parsed, L"--format is text or json, not \"" + *format + L"\"");
    }
    arguments.Deterministic = options.Has(L"--deterministic");
    arguments.Scan = options.Has(L"--scan");
    arguments.DryRun = options.Has(L"--dry-run");
    arguments.Strict = options.Has(L"--strict");
    arguments.AllowUnsealedHostLibrary = options.Has(L"--allow-unsealed-host-library");
    arguments.AllowGameOutsideHall = options.Has(L"--allow-game-outside-hall");
    return SealExitSuccess;
}
} // namespace

int ParseSealCommandLine(int argc, const wchar_t* const* argv, SealCommandLine& parsed)
{
    Reading reading{parsed, std::wstring(), GivenOptions()};
    if (const int status = ReadArguments(argc, argv, reading); status != SealExitSuccess || parsed.HelpAsked)
        return status;
    if (const int status = TakeValues(reading.Options, parsed); status != SealExitSuccess)
        return status;
    const CombinationRule* broken = BrokenRule(parsed.Command, reading.Options, parsed.Arguments);
    if (broken == nullptr)
        return SealExitSuccess;
    parsed.Problem = broken->Message;
    return broken->ExitCode;
}

const wchar_t* SealCommandName(SealCommand command) noexcept
{
    for (const auto& candidate : Commands)
    {
        if (candidate.Command == command)
            return candidate.Name;
    }
    return nullptr;
}

bool AsksForJson(int argc, const wchar_t* const* argv) noexcept
{
    for (int i = 2; i < argc; ++i)
    {
        if (std::wcscmp(argv[i], L"--") == 0)
            return false;
        if (std::wcscmp(argv[i], L"--format=json") == 0 ||
            (std::wcscmp(argv[i], L"--format") == 0 && i + 1 < argc &&
             std::wcscmp(argv[i + 1], L"json") == 0))
            return true;
    }
    return false;
}

} // namespace RevuvIrez
