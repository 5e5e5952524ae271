// The checks of the tool's inputs that come before any work: the key, the roots, the file a manifest is
// written to, and the --exclude patterns.
#pragma once

#include "ExcludePattern.h"
#include "SealPolicy.h" // CommandLineSource

#include <cstdint>
#include <string>
#include <vector>

namespace RevuvIrez
{

// Whether key is one a build can have: the first ten bytes, the key's text, printable ASCII
// (0x20-0x7e), as the build setting REVUVIREZ_MANIFEST_KEY requires. false, with why in problem.
[[nodiscard]] bool IsBuildableKey(const uint8_t key[16], std::wstring& problem);

// Whether root, the folder an option names, is usable as one: false, with why in problem, when it names
// a file (or anything else that exists and is no folder). A missing folder is left to the command.
[[nodiscard]] bool IsFolderOrMissing(const std::wstring& root, std::wstring& problem);

// Whether out may take the manifest of root (the folder its record paths are relative to): false, with
// why in problem, when it names a folder; a file the run reads (one of inputs, compared by the file's
// identity: volume and file index); a PE file, said to be one of files (full paths of the files being
// sealed, compared as the system resolves both: full, long form, without regard to case) when it is;
// or an existing file below root or below the sealed hall that holds root (found as the host finds it,
// under key), other than root's RevuvIrezSeal.dat or GameSeal.dat or a manifest that key decrypts but
// that no host loads by its name. A manifest over any of them would destroy it.
[[nodiscard]] bool IsManifestTarget(const std::wstring& out, const std::wstring& root,
                                    const std::vector<std::wstring>& files,
                                    const std::vector<std::wstring>& inputs, const uint8_t* key,
                                    std::wstring& problem);

// Warns, on the standard error, of each pattern that is written as an absolute path or with a leading
// separator: it is matched against relative paths and leaves out nothing.
void WarnOfPatternForms(const std::vector<std::wstring>& patterns);

// The patterns of a run as a scan takes them, and where each came from as WarnOfUnusedPatterns names it.
struct ScanPatterns
{
    std::vector<ExcludePattern> Excludes;
    std::vector<std::wstring> Sources; // CommandLineSource, the policy file's path, or empty (IfPresent=)
};

// patterns, of the policy file policyFile or of the command line, for a scan.
ScanPatterns ToScanPatterns(const std::vector<PolicyPattern>& patterns, const std::wstring& policyFile);

// Warns of each of patterns that left out nothing in the run, naming where it came from (sources[i],
// that of patterns[i]: CommandLineSource, the default, or the policy file's path; none for an empty
// source, a pattern that may leave out nothing); with JSON output in the line
// {"type":"pattern","status":"UNUSED","counts":"warning","pattern","source"}. How many it warned of.
size_t WarnOfUnusedPatterns(const std::vector<ExcludePattern>& patterns,
                            const std::vector<std::wstring>& sources);

} // namespace RevuvIrez
