#include "Utf8Conversion.h"

#include <windows.h>

#include <climits>

namespace RevuvIrez
{

std::string ToUtf8(std::wstring_view text)
{
    // The converters take an int count, and a count of 0 is an error rather than empty text.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &utf8[0], bytes, nullptr, nullptr) != bytes)
        return std::string();
    return utf8;
}

bool ToWide(std::string_view bytes, unsigned codePage, InvalidBytes invalid, std::wstring& text)
{
    text.clear();
    if (bytes.empty())
        return true;
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    const DWORD flags = invalid == InvalidBytes::Refuse ? MB_ERR_INVALID_CHARS : 0;
    const int count = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), count, nullptr, 0);
    if (length <= 0)
        return false;
    text.resize(static_cast<size_t>(length));
    if (MultiByteToWideChar(codePage, flags, bytes.data(), count, &text[0], length) != length)
    {
        text.clear();
        return false;
    }
    return true;
}

} // namespace RevuvIrez
