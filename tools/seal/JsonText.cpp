#include "JsonText.h"

#include "HexText.h"

#include <cstdint>

namespace RevuvIrez
{

std::wstring JsonString(const std::wstring& text)
{
    std::wstring json = L"\"";
    for (const wchar_t unit : text)
    {
        switch (unit)
        {
        case L'"':
            json += L"\\\"";
            break;
        case L'\\':
            json += L"\\\\";
            break;
        case L'\n':
            json += L"\\n";
            break;
        case L'\r':
            json += L"\\r";
            break;
        case L'\t':
            json += L"\\t";
            break;
        default:
            if (unit >= 0x20 && unit <= 0x7E)
                json += unit;
            else
            {
                const uint8_t bytes[2] = {static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)};
                json += L"\\u" + FormatHex(bytes, 2);
            }
        }
    }
    return json + L"\"";
}

void JsonObject::Name(const wchar_t* name)
{
    if (Fields.size() > 1)
        Fields += L",";
    Fields += JsonString(name) + L":";
}

JsonObject& JsonObject::Add(const wchar_t* name, const std::wstring& value)
{
    Name(name);
    Fields += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(const wchar_t* name, int64_t value)
{
    Name(name);
    Fields += std::to_wstring(value);
    return *this;
}

JsonObject& JsonObject::AddFlag(const wchar_t* name, bool value)
{
    Name(name);
    Fields += value ? L"true" : L"false";
    return *this;
}

} // namespace RevuvIrez
