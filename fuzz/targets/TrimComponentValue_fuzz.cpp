// The trimming of ReadComponentValue (TrimComponentValue) on a raw INI value (any UTF-16 text) into a
// destination of a capacity taken from the input: the capacity is respected, the destination always
// ends in zeros, and a value is taken whole without its outer blanks and tabs or not at all.
#include "FuzzSupport.h"

#include "framework/LocatorText.h"

#include <memory>

using namespace RevuvIrez;

namespace
{
bool IsBlankOrTab(wchar_t unit)
{
    return unit == L' ' || unit == L'\t';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // 0 to 255, and the 260 and 10 the locator uses.
    int capacity = data[0];
    if (capacity == 255)
        capacity = PathCapacity;
    else if (capacity == 254)
        capacity = 10;
    const std::wstring raw = FuzzSupport::WideFromUtf16(data + 1, size - 1);

    const size_t allocated = capacity > 0 ? static_cast<size_t>(capacity) : 1;
    std::unique_ptr<wchar_t[]> destination(new wchar_t[allocated]);
    for (size_t i = 0; i < allocated; ++i)
        destination[i] = L'#';
    const int result = TrimComponentValue(raw.c_str(), destination.get(), capacity);
    if (capacity <= 0)
    {
        FUZZ_CHECK(result == 0 && destination[0] == L'#');
        return 0;
    }

    const std::wstring seen = FuzzSupport::UpToZero(raw);
    size_t first = 0;
    while (first < seen.size() && IsBlankOrTab(seen[first]))
        ++first;
    size_t last = seen.size();
    while (last > first && IsBlankOrTab(seen[last - 1]))
        --last;
    const std::wstring trimmed = seen.substr(first, last - first);
    const bool fits = trimmed.size() < static_cast<size_t>(capacity);
    FUZZ_CHECK(result == (fits ? 1 : 0));
    const size_t length = fits ? trimmed.size() : 0;
    FUZZ_CHECK(std::wstring(destination.get(), length) == trimmed.substr(0, length));
    for (size_t i = length; i < static_cast<size_t>(capacity); ++i)
        FUZZ_CHECK(destination[i] == L'\0');

    FUZZ_CHECK(TrimComponentValue(nullptr, destination.get(), capacity) == 1 && destination[0] == L'\0');
    return 0;
}
