#include "JsonText.h"

namespace RevuvIrez
{

std::wstring JsonString(const std::wstring& text)
{
    constexpr wchar_t Digits[] = L"0123456789abcdef";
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
                const unsigned value = static_cast<unsigned>(unit) & 0xFFFF;
                json += L"\\u";
                json += Digits[(value >> 12) & 15];
                json += Digits[(value >> 8) & 15];
                json += Digits[(value >> 4) & 15];
                json += Digits[value & 15];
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

} // namespace RevuvIrez
