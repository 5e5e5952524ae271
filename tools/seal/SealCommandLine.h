// The sealing tool's command line read into a command and its arguments, or refused with the message
// the tool shows; nothing is printed, written or run here.
#pragma once

#include "SealCommands.h"

#include <string>

namespace RevuvIrez
{

// The tool's commands, each a bit, so that the commands an option goes with are one mask.
enum class SealCommand : unsigned
{
    None = 0,
    Create = 1,
    Dump = 2,
    Verify = 4,
    Repair = 8,
};

// What a command line asks for.
struct SealCommandLine
{
    SealCommand Command = SealCommand::None;
    bool HelpAsked = false;  // --help (or -h, /?, help) came before any fault: show the help, do nothing else
    SealArguments Arguments; // the options' values, the patterns and the paths, in the order given
    std::wstring Problem;    // why the command line is refused, as the standard error says it
};

// Reads argv[1] as the command and the rest as its options and paths, in the order given: the first
// fault is the one reported, and help asked for before any fault is what is done. Then the values are
// taken (a root loses one trailing separator; the key, the format and the roots are checked) and the
// options are held against the combination rules, in their order. SealExitSuccess, or SealExitUnusable
// with parsed.Problem. Reads the @LIST files, the --key-file and the environment's key (SealKey.h), and
// asks the file system whether a root is a folder.
// Throws std::bad_alloc, which the tool's one boundary reports.
[[nodiscard]] int ParseSealCommandLine(int argc, const wchar_t* const* argv, SealCommandLine& parsed);

// The name the command line gives command ("create", "dump", "verify"); null for SealCommand::None.
[[nodiscard]] const wchar_t* SealCommandName(SealCommand command) noexcept;

// Whether the command line asks for JSON lines ("--format json" or "--format=json" before any "--"),
// looked for before it is parsed, so that even a run whose arguments are refused ends with the error
// object.
[[nodiscard]] bool AsksForJson(int argc, const wchar_t* const* argv) noexcept;

} // namespace RevuvIrez
