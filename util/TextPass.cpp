#include "TextPass.h"

namespace RevuvIrez
{

std::wstring LowerAsciiLetters(std::wstring text)
{
    for (wchar_t& unit : text)
        unit = LowerAscii(unit);
    return text;
}

std::wstring ReplaceOnePass(const std::wstring& text, const std::wstring& pattern,
                            const std::wstring& replacement)
{
    if (pattern.empty())
        return text;
    std::wstring result;
    result.reserve(text.size());
    size_t position = 0;
    for (size_t found = text.find(pattern); found != std::wstring::npos; found = text.find(pattern, position))
    {
        result.append(text, position, found - position);
        result += replacement;
        position = found + pattern.size();
    }
    result.append(text, position, std::wstring::npos);
    return result;
}

} // namespace RevuvIrez
