// The path under which the trust check takes a file: its long form, as the check's lines name it, and the
// key it looks the file up under. The host's check and the sealing tool both take a file's key from here.
#pragma once

#include "TrustLookupKey.h"

#include <string>

namespace RevuvIrez
{

// A file as the trust check takes it.
struct TrustLookup
{
    // The long form of the path as GetLongPathNameW gives it into 260 characters; empty when it fails
    // (a missing file) or the long form does not fit.
    std::wstring LongPath;

    // The key of the trust table the file is looked up under: LongPath normalised; empty with it.
    std::wstring Key() const { return NormalizeTrustLookupKey(LongPath); }
};

// The file at path as the trust check takes it: one GetLongPathNameW call. Throws std::bad_alloc.
TrustLookup TrustLookupOf(const wchar_t* path);

} // namespace RevuvIrez
