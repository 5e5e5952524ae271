/*
 * Pins the limit that three text functions keep: a result is written only when it and its
 * terminating zero fit the capacity, and a refusal returns 0 with the buffer as it was.
 */
#include "util/BoundedText.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using namespace RevuvIrez;

namespace
{

TEST(BoundedText, CopyIfFitsRefusesTextsOfCapacityLength)
{
    wchar_t buffer[4] = {};
    EXPECT_EQ(1, CopyIfFits(buffer, 4, L"abc"));
    EXPECT_STREQ(L"abc", buffer);
    EXPECT_EQ(0, CopyIfFits(buffer, 4, L"wxyz"));
    EXPECT_STREQ(L"abc", buffer); // untouched
    EXPECT_EQ(1, CopyIfFits(buffer, 4, L""));
    EXPECT_STREQ(L"", buffer);
}

TEST(BoundedText, CopyCountTakesCountsFromOneBelowTheCapacity)
{
    // With a capacity of 4 the largest count taken is 3, as the zero needs the fourth unit. A
    // count of 0 is refused like 4 and -1.
    struct Case
    {
        int Count;
        int Expected;
        const wchar_t* Result;
    } cases[] = {{0, 0, L"old"}, {1, 1, L"a"}, {3, 1, L"abc"}, {4, 0, L"old"}, {-1, 0, L"old"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("count " + std::to_string(c.Count));
        wchar_t buffer[4] = L"old";
        EXPECT_EQ(c.Expected, CopyCount(c.Count, buffer, 4, L"abcdef"));
        EXPECT_STREQ(c.Result, buffer);
    }
}

TEST(BoundedText, AppendIfFitsKeepsTheTotalBelowTheCapacity)
{
    wchar_t buffer[6] = L"ab";
    EXPECT_EQ(1, AppendIfFits(buffer, 6, L"cde"));
    EXPECT_STREQ(L"abcde", buffer);
    // Five units and the zero fill all 6, so even one more is refused.
    EXPECT_EQ(0, AppendIfFits(buffer, 6, L"f"));
    EXPECT_STREQ(L"abcde", buffer);
    EXPECT_EQ(1, AppendIfFits(buffer, 6, L""));
}

} // namespace
