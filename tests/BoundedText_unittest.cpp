#include "util/BoundedText.h"

#include <gtest/gtest.h>

#include <cwchar>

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
    struct Case
    {
        int count;
        int expected;
        const wchar_t* result;
    } cases[] = {{0, 0, L"old"}, {1, 1, L"a"}, {3, 1, L"abc"}, {4, 0, L"old"}, {-1, 0, L"old"}};
    for (const Case& c : cases)
    {
        wchar_t buffer[4] = L"old";
        EXPECT_EQ(c.expected, CopyCount(c.count, buffer, 4, L"abcdef")) << c.count;
        EXPECT_STREQ(c.result, buffer) << c.count;
    }
}

TEST(BoundedText, AppendIfFitsKeepsTheTotalBelowTheCapacity)
{
    wchar_t buffer[6] = L"ab";
    EXPECT_EQ(1, AppendIfFits(buffer, 6, L"cde"));
    EXPECT_STREQ(L"abcde", buffer);
    EXPECT_EQ(0, AppendIfFits(buffer, 6, L"f"));
    EXPECT_STREQ(L"abcde", buffer);
    EXPECT_EQ(1, AppendIfFits(buffer, 6, L""));
}

} // namespace
