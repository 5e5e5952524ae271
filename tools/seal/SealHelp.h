// The sealing tool's usage text.
#pragma once

namespace RevuvIrez
{

// What --help prints: every command and option, the policy file, the verdicts, the exit codes and how
// to quote arguments.
extern const wchar_t SealHelpText[];

} // namespace RevuvIrez
