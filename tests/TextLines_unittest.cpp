#include "util/TextLines.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using RevuvIrez::LineEndCr;

namespace
{

TEST(SplitLines, EndsLinesAtLineFeedsAndKeepsOrDropsTheCarriageReturnBeforeThem)
{
    using Lines = std::vector<std::wstring>;
    // clang-format off
    const struct
    {
        const wchar_t* name;
        std::wstring text;
        Lines kept;    // LineEndCr::Keep
        Lines dropped; // LineEndCr::Drop
    } cases[] = {
        {L"empty text",                 L"",           {},                    {}},
        {L"one line without an end",    L"a",          {L"a"},                {L"a"}},
        {L"one line with an end",       L"a\n",        {L"a"},                {L"a"}},
        {L"a last line without an end", L"a\nb",       {L"a", L"b"},          {L"a", L"b"}},
        {L"CR LF",                      L"a\r\nb\r\n", {L"a\r", L"b\r"},      {L"a", L"b"}},
        {L"a CR alone ends no line",    L"a\rb\r\nc",  {L"a\rb\r", L"c"},     {L"a\rb", L"c"}},
        {L"a CR at the very end",       L"a\r",        {L"a\r"},              {L"a"}},
        {L"only one CR goes",           L"a\r\r\n",    {L"a\r\r"},            {L"a\r"}},
        {L"empty lines stay",           L"\n\na\n\n",  {L"", L"", L"a", L""}, {L"", L"", L"a", L""}},
        {L"an empty CR LF line",        L"\r\n",       {L"\r"},               {L""}},
        {L"a NUL is text",              std::wstring(L"a\0b\n", 4), {std::wstring(L"a\0b", 3)},
                                                                     {std::wstring(L"a\0b", 3)}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(TestHarness::Narrow(c.name));
        for (const LineEndCr cr : {LineEndCr::Keep, LineEndCr::Drop})
        {
            Lines lines;
            for (const std::wstring_view line : RevuvIrez::SplitLines(c.text, cr))
                lines.emplace_back(line);
            EXPECT_EQ(cr == LineEndCr::Keep ? c.kept : c.dropped, lines)
                << (cr == LineEndCr::Keep ? "Keep" : "Drop");
        }
    }
}

} // namespace
