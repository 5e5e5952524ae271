// Whole-text passes over wide texts. Pure text code: no Windows header, so the parsers that use it
// also build natively for fuzzing.
#pragma once

#include <string>

namespace RevuvIrez
{

// Replaces each occurrence of pattern by replacement in one left-to-right pass: after a match the
// search resumes behind it, so text a replacement produced is not searched again.
std::wstring ReplaceOnePass(const std::wstring& text, const std::wstring& pattern,
                            const std::wstring& replacement);

// A-Z to a-z; every other code unit (a wide one or a byte) stays as it is. This is what towlower does
// in the run time's default "C" locale, the only one the host uses, without depending on the locale:
// code that called towlower there gives the same results with this.
template <typename Unit> constexpr Unit LowerAscii(Unit unit) noexcept
{
    return unit >= Unit{'A'} && unit <= Unit{'Z'} ? static_cast<Unit>(unit - Unit{'A'} + Unit{'a'}) : unit;
}

// The text with LowerAscii applied to each code unit.
std::wstring LowerAsciiLetters(std::wstring text);

} // namespace RevuvIrez
