// The hall's sealing policy: the file RevuvIrezSeal.ini in the hall's root, which holds the --exclude
// patterns of create --hall so that verify --hall leaves out the same files. The host never reads it.
#pragma once

#include <string>
#include <vector>

namespace RevuvIrez
{

// The policy file's name, below the hall's root.
constexpr wchar_t SealPolicyName[] = L"\\RevuvIrezSeal.ini";

// Where a pattern of a run came from.
enum class PatternSource
{
    PolicyFile,
    CommandLine,
};

// One exclusion pattern of a run.
struct PolicyPattern
{
    std::wstring Text;
    PatternSource Source = PatternSource::PolicyFile;
    bool MayLeaveOutNothing = false; // an IfPresent= line: no warning when it leaves out nothing
};

// A policy file as read.
struct SealPolicy
{
    bool Present = false;                // whether the file exists
    std::string Bytes;                   // its bytes as read, kept so that adding patterns loses nothing
    std::vector<std::wstring> Patterns;  // its Pattern= values, in their order
    std::vector<std::wstring> IfPresent; // its IfPresent= values, in their order
};

// How the tool names the source of a pattern given on the command line; one of the policy file is named
// by the file's path.
constexpr wchar_t CommandLineSource[] = L"--exclude";

// Where pattern came from, as the tool names it: CommandLineSource, or policyFile, the policy file's path.
std::wstring PatternSourceName(const PolicyPattern& pattern, const std::wstring& policyFile);

// Parses the bytes of a policy file: UTF-8, with or without a byte-order mark; lines end at LF (a CR
// before it is dropped); blank lines and lines starting with ";" or "#" are skipped; "[Exclude]" opens
// the one section, in which each line is "Pattern=PATTERN" or "IfPresent=PATTERN" (a pattern of a file
// that only some copies of the hall hold, such as the uninstaller an installer writes). Spaces and tabs
// around lines, keys and values are dropped; section and key names match without regard to ASCII case. false,
// with the reason in problem, for anything else: UTF-16, another section or key, a line outside the section,
// an empty pattern.
[[nodiscard]] bool ParseSealPolicy(const std::string& bytes, std::vector<std::wstring>& patterns,
                                   std::vector<std::wstring>& ifPresent, std::wstring& problem);

// Reads root + SealPolicyName. A missing file is an empty policy (Present false). false, with the file
// and the reason in problem, when the file exists but cannot be read or parsed.
[[nodiscard]] bool ReadSealPolicy(const std::wstring& root, SealPolicy& policy, std::wstring& problem);

// The patterns of the policy (its Pattern= lines, then its IfPresent= lines) followed by those of the
// command line that it does not already hold, each once (compared as written).
std::vector<PolicyPattern> UnitePatterns(const SealPolicy& policy, const std::vector<std::wstring>& given);

// Whether the policy file must be written for patterns: when the command line gave one it does not
// hold. A hall without patterns gets no policy file, and one that holds them all is left as it is.
[[nodiscard]] bool PolicyNeedsWriting(const std::vector<PolicyPattern>& patterns) noexcept;

// Whether a Pattern= line can hold pattern so that it reads back the same: not empty, no CR, LF or NUL,
// and no space or tab at either end.
[[nodiscard]] bool PolicyCanHold(const std::wstring& pattern) noexcept;

// The bytes of the policy file that holds patterns: the file as it was (comments and all) with a
// Pattern= line for each pattern from the command line appended, or a new file.
std::string PolicyFileBytes(const SealPolicy& policy, const std::vector<PolicyPattern>& patterns);

} // namespace RevuvIrez
