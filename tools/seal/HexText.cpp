#include "HexText.h"

namespace RevuvIrez
{

namespace
{
// The digit's value, or -1 when c is not a hexadecimal digit.
[[nodiscard]] int HexValue(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}
} // namespace

int ParseHexKey(const std::wstring& text, uint8_t key[16]) noexcept
{
    if (text.size() != 32)
        return 0;
    uint8_t parsed[16];
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    for (size_t i = 0; i < 16; ++i)
        key[i] = parsed[i];
    return 1;
}

std::wstring FormatHex(const uint8_t* bytes, size_t count)
{
    constexpr wchar_t Digits[] = L"0123456789abcdef";
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
    {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

} // namespace RevuvIrez
