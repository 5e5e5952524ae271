// The sealing tool's text rules, each against a table of cases: --exclude patterns, JSON strings,
// the escaped text of a line, a key file's line, @LIST path files, and the deterministic noise against
// digests from an independent MD5.
#include "tools/seal/ExcludePattern.h"
#include "tools/seal/JsonText.h"
#include "tools/seal/PathList.h"
#include "tools/seal/SealKey.h"
#include "tools/seal/SealRandom.h"
#include "tools/seal/ShownText.h"

#include "ManifestVectors.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

TEST(ExcludePattern, MatchesNamesAtAnyDepthAndPathsFromTheRoot)
{
    const struct
    {
        const wchar_t* pattern;
        const wchar_t* path;
        bool matches;
    } cases[] = {
        // No separator: any part of the path, file or folder.
        {L"Tools", L"Tools\\a.dll", true},
        {L"Tools", L"Bin\\TOOLS\\a.dll", true},
        {L"Tools", L"Bin\\Toolset\\a.dll", false},
        {L"*.tmp.dll", L"Bin\\x.TMP.dll", true},
        {L"*.tmp.dll", L"Bin\\x.tmp.dll.bak", false},
        {L"a?c.dll", L"abc.dll", true},
        {L"a?c.dll", L"ac.dll", false},
        // With a separator: the whole path, or a folder it lies in; "*" stays within one part.
        {L"Redist/x64", L"Redist\\x64\\vc.dll", true},
        {L"Redist\\x64", L"Other\\Redist\\x64\\vc.dll", false},
        {L"Redist\\*.dll", L"Redist\\vc.dll", true},
        {L"Redist\\*.dll", L"Redist\\x64\\vc.dll", false},
        {L"Redist\\**.dll", L"Redist\\x64\\vc.dll", true},
        {L"**\\x64", L"a\\b\\x64\\vc.dll", true},
        {L".\\Bin\\", L"Bin\\a.dll", true},
        // Only ASCII letters fold, as in the host's lookup keys.
        {L"\x0416.dll", L"\x0436.dll", false},
        {L"\x0416.dll", L"Sub\\\x0416.dll", true},
        // Many stars cost the product of the lengths, not more.
        {L"*a*a*a*a*a*a*a*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         false},
        {L"", L"a.dll", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(std::wstring(c.pattern) + L" on " + c.path));
        EXPECT_EQ(c.matches, ExcludePattern(c.pattern).Matches(c.path));
    }
}

TEST(ExcludePattern, DoubleStarAsAWholePartMatchesNoFolderAsWellAsSome)
{
    const struct
    {
        const wchar_t* pattern;
        const wchar_t* path;
        bool matches;
    } cases[] = {
        // "**/" at the start: no folder, one, several.
        {L"**/x.dll", L"x.dll", true},
        {L"**/x.dll", L"A\\x.dll", true},
        {L"**\\x.dll", L"A\\B\\X.DLL", true},
        {L"**/x.dll", L"Ax.dll", false},
        {L"**/x.dll", L"A\\yx.dll", false},
        // On both sides: the folder at the root and at any depth, and everything below it.
        {L"**/Redist/**", L"Redist\\vc.dll", true},
        {L"**/Redist/**", L"A\\Redist\\x64\\vc.dll", true},
        {L"**/Redist/**", L"A\\NoRedist\\vc.dll", false},
        {L"**/Redist/**", L"A\\Redist.dll", false},
        // In the middle: no folder between, or some.
        {L"a/**/b.dll", L"a\\b.dll", true},
        {L"a/**/b.dll", L"a\\x\\y\\b.dll", true},
        {L"a/**/b.dll", L"ab.dll", false},
        {L"a/**/b.dll", L"a\\xb.dll", false},
        // "**" inside a part still runs across parts, as before.
        {L"Redist\\**.dll", L"Redist\\x64\\vc.dll", true},
        {L"x**\\y.dll", L"xa\\b\\y.dll", true},
        {L"x**\\y.dll", L"xy.dll", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(std::wstring(c.pattern) + L" on " + c.path));
        EXPECT_EQ(c.matches, ExcludePattern(c.pattern).Matches(c.path));
    }
}

TEST(ExcludePattern, NamesAPatternWrittenAsAnAbsolutePathOrWithALeadingSeparator)
{
    const struct
    {
        const wchar_t* pattern;
        bool warned;
    } cases[] = {
        {L"C:\\Hall\\Bin", true},     {L"c:/Hall", true}, {L"\\Bin", true},   {L"/Bin/**", true},
        {L"\\\\server\\share", true}, {L"Bin", false},    {L"**/Bin", false}, {L".\\Bin", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.pattern));
        EXPECT_EQ(c.warned, ExcludePattern(c.pattern).FormWarning() != nullptr);
    }
}

TEST(JsonString, EscapesWhatJsonNeedsAndWritesOnlyAscii)
{
    const struct
    {
        std::wstring text;
        std::wstring json;
    } cases[] = {
        {L"Bin\\a.dll", L"\"Bin\\\\a.dll\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {std::wstring(L"a\x01\x1f\n\r\tb"), L"\"a\\u0001\\u001f\\n\\r\\tb\""},
        {L"\x7f", L"\"\\u007f\""},
        {L"\x4e2d\x6587\\\x0416", L"\"\\u4e2d\\u6587\\\\\\u0416\""},
        {L"\xd83d\xde00", L"\"\\ud83d\\ude00\""}, // a surrogate pair, as two escapes
        {L"\xdc00x", L"\"\\udc00x\""},            // a lone surrogate survives
        {L"", L"\"\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.json));
        EXPECT_EQ(c.json, JsonString(c.text));
    }
    EXPECT_EQ(L"{\"type\":\"file\",\"count\":-3}",
              JsonObject().Add(L"type", L"file").Add(L"count", -3).Text());
}

TEST(ShownText, EscapesWhatCouldBreakForgeOrHideALineAndKeepsOrdinaryPaths)
{
    const struct
    {
        std::wstring text;
        std::wstring shown;
    } cases[] = {
        // Backslashes and printing characters, beyond ASCII too, stay as they are.
        {L"Bin\\Render 3D\\a-b_c.dll", L"Bin\\Render 3D\\a-b_c.dll"},
        {L"\x4e2d\x6587\\\x0416.dll", L"\x4e2d\x6587\\\x0416.dll"},
        {L"\xd83d\xde00.dll", L"\xd83d\xde00.dll"}, // a surrogate pair is one printing character
        {L"C:\\u{0041}\\x41", L"C:\\u{0041}\\x41"}, // what looks like another escape form is plain text
        // A line end cannot start a line of its own.
        {L"x.dll\r\nfake: OK y.dll", L"x.dll<U+000D><U+000A>fake: OK y.dll"},
        {std::wstring(L"a\0b\tc", 5), L"a<U+0000>b<U+0009>c"},
        {L"\x1b[2J\x1b]0;t\x07", L"<U+001B>[2J<U+001B>]0;t<U+0007>"},
        {L"\x7f\x85\x9b", L"<U+007F><U+0085><U+009B>"},
        // Bidi and zero-width controls cannot reorder or hide part of a name.
        {L"a\x202e"
         L"lld.exe",
         L"a<U+202E>lld.exe"},
        {L"\x202a\x202b\x202c\x202d", L"<U+202A><U+202B><U+202C><U+202D>"},
        {L"\x2066\x2067\x2068\x2069", L"<U+2066><U+2067><U+2068><U+2069>"},
        {L"\x200b\x200c\x200d\x200e\x200f", L"<U+200B><U+200C><U+200D><U+200E><U+200F>"},
        {L"\xfeff"
         L"a\x00ad\x2028\x2029",
         L"<U+FEFF>a<U+00AD><U+2028><U+2029>"},
        {L"\xdb40\xdc41", L"<U+E0041>"}, // a tag character, as its code point
        // A lone surrogate of either kind, also before a character that needs no escape.
        {L"\xd800x", L"<U+D800>x"},
        {L"x\xdc00", L"x<U+DC00>"},
        {L"\xdc00\xd800", L"<U+DC00><U+D800>"},
        // "<" opens every escape, so a name that spells one is not read as it.
        {L"<U+000A>.dll", L"<U+003C>U+000A>.dll"},
        {L"a<b>", L"a<U+003C>b>"},
        {L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.shown));
        EXPECT_EQ(c.shown, ShownText(c.text));
    }
}

TEST(KeyFileText, IsTheFirstLineWithoutAByteOrderMarkOrTrailingBlanks)
{
    const struct
    {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"207e497a5365616c3234000000ff00ff", L"207e497a5365616c3234000000ff00ff"},
        {"207e\r\n", L"207e"},
        {"207e \t\r\r\n", L"207e"},
        {"\xEF\xBB\xBF"
         "207e\nsecond line\n",
         L"207e"},
        {"\n207e\n", L""},           // the first line is empty: no key, which is refused
        {" 207e", L" 207e"},         // a blank before the digits is kept, and refused
        {"2\xC3\xA9", L"2\xC3\xA9"}, // each byte as itself: no digits beyond ASCII
        {"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.text, KeyFileText(c.bytes));
    }
}

TEST(PathList, DecodesUtf8AndUtf16WithAByteOrderMark)
{
    const std::vector<std::wstring> expected = {L"Bin\\\x0416\x0436.dll", L"\x4e2d\x6587.dll", L"last.dll"};
    // clang-format off
    const struct
    {
        const char* name;
        std::string bytes;
    } good[] = {
        {"UTF-8", "Bin\\\xd0\x96\xd0\xb6.dll\n\xe4\xb8\xad\xe6\x96\x87.dll\n\nlast.dll"},
        {"UTF-8 with BOM and CR LF",
         "\xef\xbb\xbf" "Bin\\\xd0\x96\xd0\xb6.dll\r\n\xe4\xb8\xad\xe6\x96\x87.dll\r\n" "last.dll\r\n"},
        {"UTF-16LE",
         std::string("\xff\xfe" "B\0i\0n\0\\\0\x16\x04\x36\x04.\0d\0l\0l\0\n\0\x2d\x4e\x87\x65.\0d\0l\0l\0"
                     "\r\0\n\0l\0a\0s\0t\0.\0d\0l\0l\0",
                     2 + 2 * 27)},
        {"UTF-16BE",
         std::string("\xfe\xff\0B\0i\0n\0\\\x04\x16\x04\x36\0.\0d\0l\0l\0\n\x4e\x2d\x65\x87\0.\0d\0l\0l"
                     "\0\n\0l\0a\0s\0t\0.\0d\0l\0l",
                     2 + 2 * 26)},
    };
    // clang-format on
    for (const auto& c : good)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> paths = {L"given.dll"};
        std::wstring problem;
        ASSERT_TRUE(DecodePathList(c.bytes, paths, problem)) << Narrow(problem);
        std::vector<std::wstring> all = {L"given.dll"};
        all.insert(all.end(), expected.begin(), expected.end());
        EXPECT_EQ(all, paths);
    }

    // clang-format off
    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } bad[] = {
        {"invalid UTF-8", "a.dll\n\xc3(.dll", "neither UTF-8 nor UTF-16"},
        {"UTF-16 without its mark", std::string("a\0.\0d\0l\0l\0", 10), "NUL character in line 1"},
        {"odd UTF-16", std::string("\xff\xfe" "a\0b", 5), "neither UTF-8 nor UTF-16"},
    };
    // clang-format on
    for (const auto& c : bad)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> paths = {L"given.dll"};
        std::wstring problem;
        EXPECT_FALSE(DecodePathList(c.bytes, paths, problem));
        EXPECT_NE(std::string::npos, Narrow(problem).find(c.problem)) << Narrow(problem);
        EXPECT_EQ(std::vector<std::wstring>{L"given.dll"}, paths);
    }
}

// The noise as header byte, padding and salt in a row.
std::string NoiseHex(const SealNoise& noise)
{
    std::vector<uint8_t> bytes = {noise.HeaderBits};
    bytes.insert(bytes.end(), noise.Padding, noise.Padding + sizeof(noise.Padding));
    bytes.insert(bytes.end(), noise.Salt, noise.Salt + sizeof(noise.Salt));
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : bytes)
    {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

TEST(DeriveSealNoise, IsTheMd5OfKeyAndBodyAndChangesWithEither)
{
    // Expected: the first ten bytes of MD5(key || body), computed with Python's hashlib.
    std::vector<uint8_t> key = ManifestVectors::FromHex(ManifestVectors::VectorKeyHex);
    ASSERT_EQ(16u, key.size());
    const struct
    {
        const char* body;
        uint8_t lastKeyByte;
        const char* noise;
    } cases[] = {
        {"", 0x60, "8c138ae241d7e8ac4b18"},
        {"a manifest body", 0x60, "ee4703b75b75b5e92316"},
        {"a manifest bodz", 0x60, "f84cca5217f5a6d4f0cd"}, // one bit of the body
        {"a manifest body", 0x61, "3dfdb7dc2469324547d5"}, // one bit of the key
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        key[15] = c.lastKeyByte;
        const std::string body = c.body;
        SealNoise noise;
        ASSERT_EQ(1, DeriveSealNoise(key.data(), reinterpret_cast<const uint8_t*>(body.data()),
                                     static_cast<int32_t>(body.size()), noise));
        EXPECT_EQ(c.noise, NoiseHex(noise));
        SealNoise again;
        ASSERT_EQ(1, DeriveSealNoise(key.data(), reinterpret_cast<const uint8_t*>(body.data()),
                                     static_cast<int32_t>(body.size()), again));
        EXPECT_EQ(NoiseHex(noise), NoiseHex(again));
    }
    SealNoise noise;
    EXPECT_EQ(0, DeriveSealNoise(nullptr, nullptr, 0, noise));
    EXPECT_EQ(0, DeriveSealNoise(key.data(), nullptr, 4, noise));
}

} // namespace
