#include "FileTrustMatch.h"

#include "PEAnalyze.h"

#include <cstring>
#include <new>

namespace RevuvIrez
{

int MeasureFileTrust(const wchar_t* path, FileTrustRecord& measured) noexcept
{
    if (path == nullptr)
        return 0;
    try
    {
        CPEAnalyze analyzer(path);
        // No code section digests as empty input.
        uint8_t digest[sizeof(measured.ExpectedDigest)];
        if (!analyzer.IsValid() || !analyzer.DigestCodeSection(digest))
            return 0;
        std::memcpy(measured.ExpectedDigest, digest, sizeof(digest));
        measured.ExpectedEntryPoint = static_cast<uint32_t>(analyzer.GetEntryPoint());
        return 1;
    }
    catch (const std::bad_alloc&)
    {
        return 0; // the path could not be copied
    }
}

TrustMatch MatchFileTrust(const wchar_t* path, const FileTrustRecord& record) noexcept
{
    FileTrustRecord measured;
    if (!MeasureFileTrust(path, measured))
        return TrustMatch::AnalyzeFailed;
    if (measured.ExpectedEntryPoint != record.ExpectedEntryPoint ||
        std::memcmp(measured.ExpectedDigest, record.ExpectedDigest, sizeof(measured.ExpectedDigest)) != 0)
        return TrustMatch::Mismatched;
    return TrustMatch::Matched;
}

} // namespace RevuvIrez
