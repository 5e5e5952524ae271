// One JSON object a line, for the tool's --format json. Pure text code: no Windows header.
#pragma once

#include <cstdint>
#include <string>

namespace RevuvIrez
{

// text as a JSON string with its quotes. Only ASCII comes out: quotes, backslashes and control
// characters are escaped, and every code unit above 0x7E is written as \uXXXX, so a surrogate pair
// becomes two escapes that any JSON reader joins, and a lone surrogate (which a Windows file name may
// hold) survives too.
std::wstring JsonString(const std::wstring& text);

// Builds {"name":value,...} in the order the fields are added.
class JsonObject
{
public:
    // Adds a string field.
    JsonObject& Add(const wchar_t* name, const std::wstring& value);
    // Adds a number field.
    JsonObject& Add(const wchar_t* name, int64_t value);
    // Adds a true or false field (a name of its own: a text literal would take a bool overload).
    JsonObject& AddFlag(const wchar_t* name, bool value);
    // The object's text.
    std::wstring Text() const { return Fields + L"}"; }

private:
    void Name(const wchar_t* name);
    std::wstring Fields = L"{";
};

} // namespace RevuvIrez
