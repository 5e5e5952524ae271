// The sealing tool's two tables of the command line: the options each command takes, and the rules by
// which the options given go together.
#pragma once

#include "SealCommandLine.h"

#include <functional> // std::less<>, so that a name is looked up without a string made of it
#include <map>
#include <set>
#include <string>

namespace RevuvIrez
{

// How an option takes a value.
enum class OptionKind
{
    Text,       // one value, given once
    Repeatable, // one value each time, all kept
    Flag,       // no value
};

// One option: its name, the commands that take it (a mask of SealCommand bits) and how it takes a value.
struct OptionRule
{
    const wchar_t* Name;
    unsigned Commands;
    OptionKind Kind;
};

// The name a combination rule gives the PATH arguments (and the paths of @LISTs).
constexpr wchar_t PathArgument[] = L"PATH";

// A combination that the tool refuses: broken by a command line of one of Commands that gives every name
// of With and none of Without (option names, or PathArgument). Unused places are null.
struct CombinationRule
{
    unsigned Commands;
    const wchar_t* With[2];
    const wchar_t* Without[3];
    const wchar_t* Message; // as the standard error says it
    int ExitCode;
};

// A table's rows, for a range-for.
template <typename Row> struct TableRows
{
    const Row* First;
    const Row* Last;
    const Row* begin() const noexcept { return First; }
    const Row* end() const noexcept { return Last; }
};

// Every option of the tool.
[[nodiscard]] TableRows<OptionRule> OptionRules() noexcept;
// Every combination rule, in the order of precedence: the first that a command line breaks is reported.
[[nodiscard]] TableRows<CombinationRule> CombinationRules() noexcept;

// The option named name that command takes, or null when it takes none of that name.
[[nodiscard]] const OptionRule* FindOption(const std::wstring& name, SealCommand command) noexcept;

// The options a command line gave, by name.
struct GivenOptions
{
    std::map<std::wstring, std::wstring, std::less<>> Values; // of the options that take one value
    std::set<std::wstring, std::less<>> Names;                // every option given, the flags included
    // Whether the option called name was given.
    [[nodiscard]] bool Has(const wchar_t* name) const noexcept { return Names.count(name) != 0; }
};

// The first rule, in the order of precedence, that the options and paths given to command break; null
// when they go together.
[[nodiscard]] const CombinationRule* BrokenRule(SealCommand command, const GivenOptions& options,
                                                const SealArguments& arguments) noexcept;

} // namespace RevuvIrez
