#include "util/TextFormat.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using namespace RevuvIrez;

namespace
{

TEST(SmartStringFormat, FitsUpToCountMinusOneAndReportsAnOverflowOnce)
{
    TestHarness::DebugCapture capture;
    struct Case
    {
        const wchar_t* Text;
        int TruncationAllowed;
        int Expected;
        const wchar_t* Result;
        bool Reported;
    } cases[] = {
        {L"123456789", 0, 1, L"123456789", false},
        {L"1234567890", 0, 0, L"123456789", true},
        {L"1234567890ABC", 0, 0, L"123456789", true},
        {L"1234567890", 1, 1, L"123456789", false},
        {L"", 0, 1, L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + TestHarness::Narrow(c.Text) + "\"" +
                     (c.TruncationAllowed ? ", truncation allowed" : ""));
        capture.Clear();
        wchar_t buffer[10];
        wmemset(buffer, L'#', 10);
        EXPECT_EQ(c.Expected, SmartStringFormat(buffer, 10, c.TruncationAllowed, L"%ls", c.Text));
        EXPECT_STREQ(c.Result, buffer);
        capture.Sync();
        const auto lines = capture.Lines(GetCurrentProcessId());
        if (c.Reported)
            EXPECT_EQ(std::vector<std::string>{"SmartStringFormat Overflow! Result:123456789"}, lines);
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST(SmartStringFormat, TakesWideTextsForPercentLs)
{
    wchar_t buffer[64] = {};
    ASSERT_EQ(1, SmartStringFormat(buffer, 64, 0, L"%ls\\%ls:%d", L"C:\\Hall", L"x.ini", 42));
    EXPECT_STREQ(L"C:\\Hall\\x.ini:42", buffer);
}

TEST(SmartStringFormat, RefusesMissingArguments)
{
    wchar_t buffer[4] = {L'x', 0, 0, 0};
    EXPECT_EQ(0, SmartStringFormat(nullptr, 4, 0, L"a"));
    EXPECT_EQ(0, SmartStringFormat(buffer, 4, 0, nullptr));
    EXPECT_EQ(0, SmartStringFormat(buffer, 0, 0, L"a"));
    EXPECT_EQ(0, SmartStringFormat(buffer, -1, 0, L"a"));
    EXPECT_STREQ(L"x", buffer);
}

TEST(StringCheck, AcceptsTextsShorterThanTheLimitAndReportsTheRest)
{
    TestHarness::DebugCapture capture;
    EXPECT_EQ(1, StringCheck(L"abcd", 5));
    const wchar_t* tooLong = L"abcde";
    EXPECT_EQ(0, StringCheck(tooLong, 5));
    EXPECT_EQ(0, StringCheck(nullptr, 5));
    capture.Sync();

    char pointer[32] = {};
    snprintf(pointer, sizeof(pointer), "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(tooLong)));
    const std::vector<std::string> expected = {
        std::string("StringCheck Fail: Pointer:") + pointer + " Len:5(5)\n",
        "StringCheck Fail: Pointer:00000000 Len:0(5)\n",
    };
    EXPECT_EQ(expected, capture.Lines(GetCurrentProcessId()));
}

TEST(DebugPrint, CutsALineAt1023Characters)
{
    TestHarness::DebugCapture capture;
    const std::wstring longText(1500, L'x');
    DebugPrint(L"%ls", longText.c_str());
    DebugPrint(L"[Morix_Error] CreateComponent(ComponentId=%u) return null.\n", 361u);
    capture.Sync();
    const auto lines = capture.Lines(GetCurrentProcessId());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::string(1023, 'x'), lines[0]);
    EXPECT_EQ("[Morix_Error] CreateComponent(ComponentId=361) return null.\n", lines[1]);
}

TEST(SafeStringCopy, CopiesWhatFitsAndPadsWithNulls)
{
    wchar_t buffer[6];
    wmemset(buffer, L'#', 6);
    EXPECT_EQ(1, SafeStringCopy(buffer, 6, L"abc"));
    EXPECT_EQ(0, wmemcmp(buffer, L"abc\0\0\0", 6));

    TestHarness::DebugCapture capture;
    wmemset(buffer, L'#', 6);
    EXPECT_EQ(0, SafeStringCopy(buffer, 6, L"abcdef")); // six characters need seven places
    EXPECT_EQ(L'#', buffer[0]);
    EXPECT_EQ(0, SafeStringCopy(nullptr, 6, L"a"));
    EXPECT_EQ(0, SafeStringCopy(buffer, 0, L"a"));
    capture.Sync();
    EXPECT_EQ(1u, capture.Lines(GetCurrentProcessId()).size()); // the StringCheck report
}

TEST(CopyPrefix, TakesLengthsBelowTheCount)
{
    wchar_t buffer[5];
    wmemset(buffer, L'#', 5);
    EXPECT_EQ(0, CopyPrefix(buffer, 5, L"abcdefgh", 5));
    EXPECT_EQ(L'#', buffer[0]);
    EXPECT_EQ(1, CopyPrefix(buffer, 5, L"abcdefgh", 4));
    EXPECT_EQ(0, wmemcmp(buffer, L"abcd", 5)); // fills all five places, terminator included
    EXPECT_EQ(0, CopyPrefix(buffer, 5, L"abc", 0));
    EXPECT_EQ(0, CopyPrefix(nullptr, 5, L"abc", 1));
}

} // namespace
