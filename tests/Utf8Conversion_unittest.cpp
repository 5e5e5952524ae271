#include "util/Utf8Conversion.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using RevuvIrez::InvalidBytes;

namespace
{

TEST(ToUtf8, EncodesEveryCodeUnitItIsGivenAndReplacesUnpairedSurrogates)
{
    // clang-format off
    const struct
    {
        const char* name;
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {"empty",                 L"",                         ""},
        {"ASCII",                 L"Bin\\a.dll",               "Bin\\a.dll"},
        {"two-byte",              L"\x0416\x0436",             "\xd0\x96\xd0\xb6"},
        {"three-byte",            L"\x6e38\x620f",             "\xe6\xb8\xb8\xe6\x88\x8f"},
        {"a surrogate pair",      L"\xd83d\xde00",             "\xf0\x9f\x98\x80"},
        {"an unpaired surrogate", L"a\xdc00z",                 "a\xef\xbf\xbdz"},
        {"a NUL inside",          std::wstring(L"a\0b", 3),    std::string("a\0b", 3)},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.utf8, RevuvIrez::ToUtf8(c.text));
    }
}

TEST(ToWide, DecodesItsCodePageAndReplacesOrRefusesBadBytes)
{
    constexpr InvalidBytes Refuse = InvalidBytes::Refuse;
    constexpr InvalidBytes Replace = InvalidBytes::Replace;
    // clang-format off
    const struct
    {
        const char* name;
        std::string bytes;
        unsigned codePage;
        InvalidBytes invalid;
        bool decoded;
        std::wstring text;
    } cases[] = {
        {"empty",                     "",                     CP_UTF8, Refuse,  true,  L""},
        {"ASCII",                     "last.dll",             CP_UTF8, Refuse,  true,  L"last.dll"},
        {"two-byte",                  "\xd0\x96\xd0\xb6",     CP_UTF8, Refuse,  true,  L"\x0416\x0436"},
        {"four-byte",                 "\xf0\x9f\x98\x80",     CP_UTF8, Refuse,  true,  L"\xd83d\xde00"},
        {"a NUL inside", std::string("a\0b", 3), CP_UTF8, Refuse, true, std::wstring(L"a\0b", 3)},
        {"a cut sequence, refused",   "a\xc3(",               CP_UTF8, Refuse,  false, L""},
        {"a cut sequence, replaced",  "a\xc3(",               CP_UTF8, Replace, true,  L"a\xfffd("},
        {"an overlong form, refused", "\xc0\xaf",             CP_UTF8, Refuse,  false, L""},
        {"another code page",         "\x80\xe9",             1252,    Refuse,  true,  L"\x20ac\xe9"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::wstring text = L"left over";
        EXPECT_EQ(c.decoded, RevuvIrez::ToWide(c.bytes, c.codePage, c.invalid, text));
        EXPECT_EQ(c.text, text);
    }
}

} // namespace
