// The invariant check as the tests' build has it: a failed one stops the program and names itself, a
// passing one lets it go on; and as a shipped build has it, where the condition is never evaluated.
#include "util/Check.h"

#include <gtest/gtest.h>

#include <string>

namespace RevuvIrez
{
// Defined in Check_off.cpp, which includes util/Check.h with the checks off.
int CallsOfACheckThatIsOff();
} // namespace RevuvIrez

namespace
{

#if REVUVIREZ_DCHECK_IS_ON
int Sum(int left, int right)
{
    REVUVIREZ_DCHECK(left >= 0 && right >= 0);
    return left + right;
}

TEST(Check, AFailedCheckStopsTheProgramAndNamesItsCondition)
{
    // The child that runs the failing check is this program again, started by GoogleTest.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Sum(1, -2), "Check failed: left >= 0 && right >= 0");
    EXPECT_EQ(3, Sum(1, 2));
}
#else
TEST(Check, AFailedCheckStopsTheProgramAndNamesItsCondition)
{
    FAIL() << "the tests' build must have the invariant checks on (REVUVIREZ_DCHECK)";
}
#endif

TEST(Check, AShippedBuildNeverEvaluatesTheCondition)
{
    EXPECT_EQ(0, RevuvIrez::CallsOfACheckThatIsOff());
}

} // namespace
