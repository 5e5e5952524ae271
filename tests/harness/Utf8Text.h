// UTF-8 and UTF-16 conversions, and the lines of a text, for tests that compare what programs wrote.
#pragma once

#include <string>
#include <vector>

namespace TestHarness
{

// The UTF-16 text of UTF-8 bytes.
std::wstring Widen(const std::string& utf8);
// The UTF-8 bytes of a UTF-16 text.
std::string Narrow(const std::wstring& text);
// The lines of text, split at each LF; a CR before it stays with its line, and a last line without LF
// counts too.
std::vector<std::string> SplitLines(const std::string& text);
// Whether any of lines holds text.
[[nodiscard]] bool HasLineWith(const std::vector<std::string>& lines, const std::string& text);

} // namespace TestHarness
