#include "FileTrustMatch.h"

#include "Md5.h"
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
        const CPEAnalyze analyzer(path);
        if (!analyzer.IsValid())
            return 0;
        int length = 0; // no code section digests as empty input
        const uint8_t* code = analyzer.FindCodeSection(length);
        ComputeMd5(measured.ExpectedDigest, code, code != nullptr ? length : 0);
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
