// Conversions between UTF-16 and UTF-8 (or another code page) through the system's converters.
#pragma once

#include <string>
#include <string_view>

namespace RevuvIrez
{

// The UTF-8 form of text. An unpaired surrogate becomes U+FFFD, as the system converts it without
// flags. Empty when the system cannot convert the text (2^31 code units or more). Throws
// std::bad_alloc.
std::string ToUtf8(std::wstring_view text);

// What ToWide makes of bytes that are no text in their code page.
enum class InvalidBytes
{
    Replace, // each bad sequence becomes U+FFFD and the rest is decoded
    Refuse,  // the conversion fails
};

// Decodes bytes of codePage (CP_UTF8, CP_ACP, ...) into text. Empty bytes give empty text. false, with
// text empty, when invalid is Refuse and the bytes are no text of codePage, or when the system cannot
// convert them at all. Throws std::bad_alloc.
[[nodiscard]] bool ToWide(std::string_view bytes, unsigned codePage, InvalidBytes invalid,
                          std::wstring& text);

} // namespace RevuvIrez
