// The lines of a text. Pure text code: no Windows header, so the parsers that use it also build
// natively for fuzzing.
#pragma once

#include <string_view>
#include <vector>

namespace RevuvIrez
{

// What SplitLines does with a carriage return at the end of a line.
enum class LineEndCr
{
    Keep, // stays in its line, as the host's "\config.ini" reading keeps it
    Drop, // one carriage return before the line feed (or at the end of the last line) goes
};

// The lines of text. A line ends at each line feed, which belongs to no line; a carriage return alone
// ends none. A last line without a line feed counts, and text that ends in a line feed has no empty
// line after it, so empty text has no lines. Empty lines in between are kept. The views point into
// text.
std::vector<std::wstring_view> SplitLines(std::wstring_view text, LineEndCr cr);

} // namespace RevuvIrez
