// Text taken from a file or the command line, made safe for one line of the tool's text output. Pure
// text code: no Windows header.
#pragma once

#include <string>

namespace RevuvIrez
{

// text with every code point that could break, forge or hide part of a line written as <U+XXXX> (four
// to six upper-case hexadecimal digits): C0 and C1 controls (CR, LF, TAB and ESC among them), DEL, the
// line and paragraph separators, the format characters (soft hyphen, zero-width spaces and joiners,
// the bidi marks, embeddings, overrides and isolates, the byte-order mark, the tag characters), the
// noncharacters U+FFFE and U+FFFF, every lone surrogate, and "<" itself, so that each <U+ in the
// output is an escape and reading one back is unambiguous. A surrogate pair is one code point, kept
// when it needs no escape. Backslashes, and every other printing character, are kept as they are: an
// ordinary path reads as it is.
std::wstring ShownText(const std::wstring& text);

} // namespace RevuvIrez
