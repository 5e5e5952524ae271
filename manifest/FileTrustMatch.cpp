#include "FileTrustMatch.h"

#include "PEAnalyze.h"
#include "util/NoThrow.h"

#include <cstring>
#include <new>

namespace RevuvIrez
{

static_assert(sizeof(FileMeasurement::Digest) == sizeof(FileTrustRecord::ExpectedDigest),
              "a measured digest is compared with a record's byte for byte");

bool MeasureFileTrust(const wchar_t* path, FileMeasurement& measured) noexcept
{
    if (path == nullptr)
        return false;
    // Out of memory: the path could not be copied.
    return NoThrow(false, [&] {
        CPEAnalyze analyzer(path);
        // No code section digests as empty input.
        uint8_t digest[sizeof(measured.Digest)];
        if (!analyzer.IsValid() || !analyzer.DigestCodeSection(digest))
            return false;
        std::memcpy(measured.Digest, digest, sizeof(digest));
        measured.EntryPoint = static_cast<uint32_t>(analyzer.GetEntryPoint());
        return true;
    });
}

bool MatchesRecord(const FileMeasurement& measured, const FileTrustRecord& record) noexcept
{
    // The entry point first, then the digest, as the trust check compares them.
    return measured.EntryPoint == record.ExpectedEntryPoint &&
           std::memcmp(measured.Digest, record.ExpectedDigest, sizeof(measured.Digest)) == 0;
}

TrustMatch MatchFileTrust(const wchar_t* path, const FileTrustRecord& record) noexcept
{
    FileMeasurement measured;
    if (!MeasureFileTrust(path, measured))
        return TrustMatch::AnalyzeFailed;
    return MatchesRecord(measured, record) ? TrustMatch::Matched : TrustMatch::Mismatched;
}

} // namespace RevuvIrez
