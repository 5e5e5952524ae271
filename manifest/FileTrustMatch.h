// The comparison the trust check makes between a library file and its manifest record.
#pragma once

#include "FileTrustTable.h"

namespace RevuvIrez
{

// Analyses the file at path with CPEAnalyze and digests its code section (the digest of empty input
// when it has none) into measured's entry point and digest. 1 when the analysis and the digest
// succeeded, 0 when either failed (measured is then left as it was).
[[nodiscard]] int MeasureFileTrust(const wchar_t* path, FileTrustRecord& measured) noexcept;

// The outcomes of checking one file against its record.
enum class TrustMatch
{
    Matched,       // entry point and digest both equal the record's
    Mismatched,    // the file was analysed, but the entry point or the digest differs
    AnalyzeFailed, // the file could not be read or is not a PE file the analyzer accepts
};

// Measures the file at path and compares it with the record's ExpectedEntryPoint and ExpectedDigest.
[[nodiscard]] TrustMatch MatchFileTrust(const wchar_t* path, const FileTrustRecord& record) noexcept;

} // namespace RevuvIrez
