// The comparison the trust check makes between a library file and its manifest record.
#pragma once

#include "FileTrustTable.h"

#include <cstdint>

namespace RevuvIrez
{

// What the trust check measures of a library file: the values that a record holds for an intact copy.
struct FileMeasurement
{
    uint32_t EntryPoint = 0; // AddressOfEntryPoint of the PE optional header
    uint8_t Digest[16] = {}; // MD5 of the raw bytes of the code section (of empty input when it has none)
};

// Analyses the file at path with CPEAnalyze and digests its code section into measured. true when the
// analysis and the digest succeeded; false when either failed (measured is then left as it was).
[[nodiscard]] bool MeasureFileTrust(const wchar_t* path, FileMeasurement& measured) noexcept;

// Whether measured has the entry point and the digest that record expects.
[[nodiscard]] bool MatchesRecord(const FileMeasurement& measured, const FileTrustRecord& record) noexcept;

// The outcomes of checking one file against its record.
enum class TrustMatch
{
    Matched,       // entry point and digest both equal the record's
    Mismatched,    // the file was analysed, but the entry point or the digest differs
    AnalyzeFailed, // the file could not be read, is not a PE file the analyzer accepts, or no digest
                   // could be computed
};

// Measures the file at path and compares it with the record's ExpectedEntryPoint and ExpectedDigest.
[[nodiscard]] TrustMatch MatchFileTrust(const wchar_t* path, const FileTrustRecord& record) noexcept;

} // namespace RevuvIrez
