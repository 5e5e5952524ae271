// Texts joined in one allocation.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace RevuvIrez
{

// The pieces one after another, in a string sized once for all of them (where a chain of + would make a
// string for each step).
inline std::wstring JoinText(std::initializer_list<std::wstring_view> pieces)
{
    size_t length = 0;
    for (const std::wstring_view piece : pieces)
        length += piece.size();
    std::wstring joined;
    joined.reserve(length);
    for (const std::wstring_view piece : pieces)
        joined.append(piece);
    return joined;
}

} // namespace RevuvIrez
