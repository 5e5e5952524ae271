#include "TextLines.h"

namespace RevuvIrez
{

std::vector<std::wstring_view> SplitLines(std::wstring_view text, LineEndCr cr)
{
    std::vector<std::wstring_view> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        if (cr == LineEndCr::Drop && !line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace RevuvIrez
