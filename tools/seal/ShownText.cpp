#include "ShownText.h"

#include <cstdint>
#include <cwchar> // std::swprintf
#include <iterator>

namespace RevuvIrez
{

namespace
{
// The code points that are written as escapes, as closed ranges.
constexpr struct
{
    uint32_t First;
    uint32_t Last;
} EscapedRanges[] = {
    {0x0000, 0x001F},   // C0 controls: CR, LF, TAB, ESC...
    {0x003C, 0x003C},   // "<", which opens an escape
    {0x007F, 0x009F},   // DEL and the C1 controls (CSI 0x9B among them)
    {0x00AD, 0x00AD},   // soft hyphen
    {0x061C, 0x061C},   // Arabic letter mark
    {0x180E, 0x180E},   // Mongolian vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x2028, 0x202E},   // line and paragraph separators; bidi embeddings, pop and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, bidi isolates, deprecated format controls
    {0xD800, 0xDFFF},   // surrogates: only lone ones get here, as pairs are joined first
    {0xFEFF, 0xFEFF},   // byte-order mark, zero-width no-break space
    {0xFFF9, 0xFFFB},   // interlinear annotation controls
    {0xFFFE, 0xFFFF},   // noncharacters
    {0xE0000, 0xE007F}, // tag characters
};

[[nodiscard]] bool IsEscaped(uint32_t codePoint) noexcept
{
    for (const auto& range : EscapedRanges)
    {
        if (codePoint >= range.First && codePoint <= range.Last)
            return true;
    }
    return false;
}

[[nodiscard]] bool IsHighSurrogate(wchar_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] bool IsLowSurrogate(wchar_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

std::wstring ShownText(const std::wstring& text)
{
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t codePoint = text[i];
        size_t units = 1;
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        {
            codePoint = 0x10000 + ((static_cast<uint32_t>(text[i]) - 0xD800) << 10) +
                        (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            units = 2;
        }
        if (!IsEscaped(codePoint))
            shown.append(text, i, units);
        else
        {
            wchar_t escape[16] = {};
            std::swprintf(escape, std::size(escape), L"<U+%04X>", static_cast<unsigned>(codePoint));
            shown += escape;
        }
        i += units - 1;
    }
    return shown;
}

} // namespace RevuvIrez
