/*
 * Holds the tables of options and combination rules as constant data and answers questions about
 * them. FindOption tells whether a command takes an option of a given name. BrokenRule walks the
 * combination rules from the top and stops at the first one that the given options and paths
 * break. The order of those rows is therefore part of the behaviour: it decides which message the
 * user sees. Nothing here changes after start-up, so the row pointers handed out stay valid for
 * the whole run.
 */
#include "SealOptionRules.h"

#include <cwchar>   // std::wcscmp
#include <iterator> // std::begin, std::end

namespace RevuvIrez
{

namespace
{
// The rows join these values with | and the lookups test them with &, so each SealCommand value
// must be a bit of its own.
constexpr unsigned Create = static_cast<unsigned>(SealCommand::Create);
constexpr unsigned Dump = static_cast<unsigned>(SealCommand::Dump);
constexpr unsigned Verify = static_cast<unsigned>(SealCommand::Verify);
constexpr unsigned Repair = static_cast<unsigned>(SealCommand::Repair);

// FindOption takes the first row that matches both name and command, so a second row for a name
// would count only for commands that the earlier one leaves out.
constexpr OptionRule Options[] = {
    {L"--dir", Create | Verify, OptionKind::Text},
    {L"--hall", Create | Verify | Repair, OptionKind::Text},
    {L"--tag", Create | Verify, OptionKind::Text},
    {L"--out", Create, OptionKind::Text},
    {L"--file", Dump | Verify, OptionKind::Text},
    {L"--key", Create | Dump | Verify, OptionKind::Text},
    {L"--key-file", Create | Dump | Verify, OptionKind::Text},
    {L"--format", Create | Dump | Verify | Repair, OptionKind::Text},
    {L"--exclude", Create | Verify, OptionKind::Repeatable},
    {L"--deterministic", Create, OptionKind::Flag},
    {L"--scan", Create, OptionKind::Flag},
    {L"--dry-run", Create, OptionKind::Flag},
    {L"--strict", Verify, OptionKind::Flag},
    {L"--allow-unsealed-host-library", Create | Verify, OptionKind::Flag},
    {L"--allow-game-outside-hall", Create, OptionKind::Flag},
};

// Each rule holds only where the rules before it do not: a rule "without --hall" after those "with
// --hall" speaks of the other form of the command.
constexpr CombinationRule Combinations[] = {
    {Create | Dump | Verify,
     {L"--key", L"--key-file"},
     {},
     L"--key and --key-file exclude each other",
     SealExitUnusable},
    {Create | Verify, {L"--hall", L"--dir"}, {}, L"--hall and --dir exclude each other", SealExitUnusable},
    {Create,
     {L"--hall", L"--tag"},
     {},
     L"create --hall takes no --tag: the manifests, their names and tags come from the hall's settings",
     SealExitUnusable},
    {Create,
     {L"--hall", L"--out"},
     {},
     L"create --hall takes no --out: the manifests, their names and tags come from the hall's settings",
     SealExitUnusable},
    {Create,
     {L"--hall", L"--scan"},
     {},
     L"create --hall takes no --scan: the manifests, their names and tags come from the hall's settings",
     SealExitUnusable},
    {Create,
     {L"--hall", PathArgument},
     {},
     L"create --hall takes no PATH: it seals every PE file it finds",
     SealExitUnusable},
    {Create,
     {L"--allow-game-outside-hall"},
     {L"--hall"},
     L"--allow-game-outside-hall goes with create --hall, which seals the games' folders",
     SealExitUnusable},
    {Create, {}, {L"--hall", L"--dir"}, L"create needs --dir ROOT (or --hall ROOT)", SealExitUnusable},
    {Create, {}, {L"--hall", L"--tag"}, L"create needs --tag TAG", SealExitUnusable},
    {Create,
     {L"--scan", PathArgument},
     {L"--hall"},
     L"create --scan takes no PATH: it seals every PE file below --dir",
     SealExitUnusable},
    {Create,
     {L"--exclude"},
     {L"--hall", L"--scan"},
     L"--exclude goes with --scan or --hall",
     SealExitUnusable},
    {Create,
     {},
     {L"--hall", L"--scan", PathArgument},
     L"create needs at least one PATH to seal (or --scan)",
     SealExitUnusable},
    {Dump, {}, {L"--file"}, L"dump needs --file FILE", SealExitUnusable},
    {Repair, {}, {L"--hall"}, L"repair needs --hall ROOT", SealExitUnusable},
    {Verify,
     {L"--hall", L"--file"},
     {},
     L"verify --hall takes no --file: the manifests and their tags come from the hall's settings",
     SealExitUnusable},
    {Verify,
     {L"--hall", L"--tag"},
     {},
     L"verify --hall takes no --tag: the manifests and their tags come from the hall's settings",
     SealExitUnusable},
    {Verify, {}, {L"--hall", L"--dir"}, L"verify needs --dir ROOT (or --hall ROOT)", SealExitUnusable},
    {Verify, {L"--exclude"}, {L"--hall"}, L"--exclude goes with verify --hall", SealExitUnusable},
};

// Whether the command line gave what a rule names: an option, or PathArgument for a path.
[[nodiscard]] bool Given(const wchar_t* name, const GivenOptions& options,
                         const SealArguments& arguments) noexcept
{
    // Paths are not among the options' names, so this name is answered from the arguments. The
    // text is compared, not the pointer, as equal literals may lie at different addresses.
    if (std::wcscmp(name, PathArgument) == 0)
        return !arguments.Paths.empty();
    return options.Has(name);
}

// A rule without any names would be broken by every command line of its commands. For example, the
// rule with no With names and --hall and --dir in Without is broken by "create --tag X", which
// gives neither.
[[nodiscard]] bool Breaks(const CombinationRule& rule, const GivenOptions& options,
                          const SealArguments& arguments) noexcept
{
    for (const wchar_t* name : rule.With)
    {
        // Places that a row leaves out are null and must be skipped before Given, which hands the
        // name to wcscmp.
        if (name != nullptr && !Given(name, options, arguments))
            return false;
    }
    for (const wchar_t* name : rule.Without)
    {
        // One name of Without is enough to satisfy the rule: --hall alone meets "create needs
        // --dir ROOT (or --hall ROOT)".
        if (name != nullptr && Given(name, options, arguments))
            return false;
    }
    return true;
}
} // namespace

TableRows<OptionRule> OptionRules() noexcept
{
    return {std::begin(Options), std::end(Options)};
}

TableRows<CombinationRule> CombinationRules() noexcept
{
    return {std::begin(Combinations), std::end(Combinations)};
}

const OptionRule* FindOption(const std::wstring& name, SealCommand command) noexcept
{
    for (const OptionRule& rule : Options)
    {
        // The name must match exactly, case included. --scan asked for with Verify finds its row,
        // but the mask holds only Create, so the search goes on and ends in null.
        if (name == rule.Name && (rule.Commands & static_cast<unsigned>(command)) != 0)
            return &rule;
    }
    return nullptr;
}

// A bare "create" breaks the rules that ask for --dir, for --tag and for a PATH; only the one for
// --dir is returned, as it stands first.
const CombinationRule* BrokenRule(SealCommand command, const GivenOptions& options,
                                  const SealArguments& arguments) noexcept
{
    for (const CombinationRule& rule : Combinations)
    {
        if ((rule.Commands & static_cast<unsigned>(command)) != 0 && Breaks(rule, options, arguments))
            return &rule;
    }
    return nullptr;
}

} // namespace RevuvIrez
