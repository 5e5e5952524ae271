#include "ManifestWriter.h"

namespace RevuvIrez
{

namespace
{
void AppendInteger(std::vector<uint8_t>& body, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        body.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendText(std::vector<uint8_t>& body, const std::wstring& text)
{
    const size_t byteCount = text.size() * 2;
    body.push_back(static_cast<uint8_t>(byteCount));
    body.push_back(static_cast<uint8_t>(byteCount >> 8));
    for (wchar_t unit : text)
    {
        body.push_back(static_cast<uint8_t>(unit));
        body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(unit) >> 8));
    }
}

int HexValue(wchar_t c) noexcept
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

int BuildManifestBody(const std::wstring& tag, int32_t version, const std::vector<ManifestRecord>& records,
                      std::vector<uint8_t>& body)
{
    if (tag.size() > MaxManifestTextUnits || records.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    for (const ManifestRecord& record : records)
    {
        if (record.Path.size() > MaxManifestTextUnits)
            return 0;
    }
    AppendText(body, tag);
    AppendInteger(body, static_cast<uint32_t>(version));
    AppendInteger(body, static_cast<uint32_t>(records.size()));
    for (const ManifestRecord& record : records)
    {
        AppendText(body, record.Path);
        AppendInteger(body, record.EntryPoint);
        body.insert(body.end(), record.Digest, record.Digest + sizeof(record.Digest));
    }
    return 1;
}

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
    static const wchar_t Digits[] = L"0123456789abcdef";
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
    {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

} // namespace RevuvIrez
