// The exception boundary: what a body gives, the fallback when anything at all leaves it, and a body
// that returns nothing.
#include "util/NoThrow.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace
{

using RevuvIrez::NoThrow;

struct NotAnException
{
};

TEST(NoThrow, GivesTheBodysResultOrTheFallbackForAnythingThrown)
{
    EXPECT_EQ(7, NoThrow(-1, [] { return 7; }));
    EXPECT_EQ(-1, NoThrow(-1, []() -> int { throw std::bad_alloc(); }));
    EXPECT_EQ(-1, NoThrow(-1, []() -> int { throw std::runtime_error("x"); }));
    EXPECT_EQ(-1, NoThrow(-1, []() -> int { throw NotAnException(); }));
    EXPECT_EQ(L"text", NoThrow(L"none", [] { return std::wstring(L"text"); }));
    EXPECT_EQ(nullptr, NoThrow(nullptr, []() -> const int* { throw std::bad_alloc(); }));
}

TEST(NoThrow, TellsWhetherABodyWithoutResultRanToItsEnd)
{
    int steps = 0;
    EXPECT_TRUE(NoThrow([&] { ++steps; }));
    EXPECT_FALSE(NoThrow([&] {
        ++steps;
        throw std::bad_alloc();
    }));
    EXPECT_EQ(2, steps);
}

} // namespace
