// JoinWithFileDir, and PrefixDefaultPath and DecideRedirect built on the same copies, over two texts
// from the input (split at the first zero code unit) and a capacity from its first byte: the capacity is
// respected, the destination is always terminated, and a result is the whole join or nothing.
#include "FuzzSupport.h"

#include "framework/LocatorText.h"
#include "util/BoundedText.h"

#include <cwchar>
#include <memory>

using namespace RevuvIrez;

namespace
{
// A destination of exactly capacity characters, filled so that a missed clear shows.
class Destination
{
public:
    explicit Destination(int capacity)
        : Capacity(capacity), Units(new wchar_t[capacity > 0 ? static_cast<size_t>(capacity) : 1])
    {
        for (int i = 0; i < (capacity > 0 ? capacity : 1); ++i)
            Units[i] = L'#';
    }
    wchar_t* Get() { return Units.get(); }
    // The text it holds; aborts unless a zero ends it within the capacity.
    std::wstring Text() const
    {
        const size_t length = wcsnlen(Units.get(), static_cast<size_t>(Capacity));
        FUZZ_CHECK(length < static_cast<size_t>(Capacity));
        return std::wstring(Units.get(), length);
    }

private:
    int Capacity;
    std::unique_ptr<wchar_t[]> Units;
};

bool IsBlank(const std::wstring& text)
{
    return text.find_first_not_of(L" \t") == std::wstring::npos;
}

// The base's directory as the locator takes it: up to its last separator of either kind, or the base
// and a backslash.
std::wstring FileDir(const std::wstring& base)
{
    const size_t separator = base.find_last_of(L"\\/");
    return separator == std::wstring::npos ? base + L"\\" : base.substr(0, separator + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int capacity = data[0];
    if (capacity == 255)
        capacity = PathCapacity;
    const std::wstring units = FuzzSupport::WideFromUtf16(data + 1, size - 1);
    const size_t split = units.find(L'\0');
    const std::wstring base = units.substr(0, split);
    const std::wstring tail =
        split == std::wstring::npos ? L"" : FuzzSupport::UpToZero(units.substr(split + 1));

    {
        Destination destination(capacity);
        const int result = JoinWithFileDir(base.c_str(), tail.c_str(), destination.Get(), capacity);
        if (capacity <= 0)
        {
            FUZZ_CHECK(result == 0 && destination.Get()[0] == L'#');
        }
        else
        {
            const std::wstring joined = FileDir(base) + tail;
            const bool fits = !base.empty() && joined.size() < static_cast<size_t>(capacity);
            FUZZ_CHECK(result == (fits ? 1 : 0));
            FUZZ_CHECK(destination.Text() == (fits ? joined : L""));
        }
    }

    {
        Destination destination(PathCapacity);
        const int result = PrefixDefaultPath(base.c_str(), tail.c_str(), destination.Get());
        const std::wstring combined = IsBlank(base) ? tail : base + L"\\" + tail;
        const bool fits = combined.size() < static_cast<size_t>(PathCapacity);
        FUZZ_CHECK(result == (fits ? 1 : 0));
        FUZZ_CHECK(destination.Text() == (fits ? combined : L""));
    }

    if (capacity > 0)
    {
        // No redirect keeps the current file, a relative one is joined to its directory, an absolute
        // one is followed as read.
        RedirectStep expected = RedirectStep::Final;
        std::wstring target = base;
        bool possible = true;
        if (!IsBlank(tail) && IsRelativePath(tail.c_str()))
        {
            target = FileDir(base) + tail;
            possible = !base.empty();
        }
        else if (!IsBlank(tail))
        {
            expected = RedirectStep::Follow;
            target = tail;
        }
        if (!possible || target.size() >= static_cast<size_t>(capacity))
        {
            expected = RedirectStep::Failed;
            target.clear();
        }
        Destination destination(capacity);
        FUZZ_CHECK(DecideRedirect(base.c_str(), tail.c_str(), destination.Get(), capacity) == expected);
        FUZZ_CHECK(destination.Text() == target);
    }
    return 0;
}
