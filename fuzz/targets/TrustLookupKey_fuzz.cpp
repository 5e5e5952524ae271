// The trust check's lookup key from a long path (any UTF-16 text): never longer than the path, A-Z
// lowered and nothing else changed, and only backslashes and dots ever removed. One call is not
// expected to be idempotent: three backslashes give two.
#include "FuzzSupport.h"

#include "trust/TrustLookupKey.h"

#include <algorithm>

using namespace RevuvIrez;

namespace
{
std::wstring WithoutSeparators(const std::wstring& text)
{
    std::wstring rest;
    for (wchar_t unit : text)
    {
        if (unit != L'\\' && unit != L'.')
            rest.push_back(unit);
    }
    return rest;
}

size_t CountOf(const std::wstring& text, wchar_t unit)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), unit));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = FuzzSupport::WideFromUtf16(data, size);
    const std::wstring key = NormalizeTrustLookupKey(path);
    const std::wstring lowered = FuzzSupport::LowerAscii(path);

    FUZZ_CHECK(key.size() <= path.size());
    FUZZ_CHECK(!FuzzSupport::HasUpperAscii(key));
    FUZZ_CHECK(WithoutSeparators(key) == WithoutSeparators(lowered));
    // Each dot goes together with a backslash ("\.\" to "\"); backslashes also go alone ("\\" to "\").
    const size_t dotsRemoved = CountOf(lowered, L'.') - CountOf(key, L'.');
    FUZZ_CHECK(CountOf(key, L'.') <= CountOf(lowered, L'.'));
    FUZZ_CHECK(CountOf(key, L'\\') <= CountOf(lowered, L'\\'));
    FUZZ_CHECK(CountOf(lowered, L'\\') - CountOf(key, L'\\') >= dotsRemoved);
    // A path without a backslash is only lowered.
    if (path.find(L'\\') == std::wstring::npos)
        FUZZ_CHECK(key == lowered);
    // The case of the path does not matter.
    FUZZ_CHECK(NormalizeTrustLookupKey(lowered) == key);
    return 0;
}
