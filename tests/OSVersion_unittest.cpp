#include "app/OSVersion.h"

#include <gtest/gtest.h>

using RevuvIrez::ClassifyOSVersion;
using RevuvIrez::OSVersionFields;

namespace
{

struct VersionCase
{
    unsigned long Platform, Major, Minor;
    unsigned char ProductType;
    unsigned short Architecture;
    wchar_t ServicePackChar;
    int Expected;
};

TEST(OSVersion, ClassifiesEveryRowOfTheReleaseTable)
{
    const VersionCase cases[] = {
        {2, 3, 51, 1, 0, 0, 5},    {2, 4, 0, 1, 0, 0, 5},
        {2, 5, 0, 1, 0, 0, 6},     {2, 5, 1, 1, 0, 0, 7},
        {2, 5, 2, 1, 9, 0, 9},     {2, 5, 2, 3, 9, 0, 8}, // server product on AMD64
        {2, 5, 2, 0, 9, 0, 8}, // only the basic structure could be read: product type 0
        {2, 5, 2, 1, 0, 0, 8}, // workstation on x86
        {2, 5, 3, 1, 0, 0, 20},    {2, 6, 0, 1, 0, 0, 10},
        {2, 6, 1, 1, 0, 0, 11},    {2, 6, 2, 1, 0, 0, 20},
        {2, 6, 3, 1, 9, 0, 20},    {2, 10, 0, 1, 9, 0, 20},
        {1, 4, 0, 0, 0, 0, 1},     {1, 4, 10, 0, 0, L'A', 3},
        {1, 4, 10, 0, 0, L'B', 3}, {1, 4, 10, 0, 0, L'C', 2},
        {1, 4, 10, 0, 0, 0, 2},    {1, 4, 90, 0, 0, 0, 4},
        {1, 4, 3, 0, 0, 0, 0},     {1, 5, 0, 0, 0, 0, 0},
        {0, 6, 1, 1, 0, 0, 0},     {3, 6, 1, 1, 0, 0, 0},
    };
    for (const VersionCase& c : cases)
    {
        OSVersionFields fields;
        fields.PlatformId = c.Platform;
        fields.Major = c.Major;
        fields.Minor = c.Minor;
        fields.ProductType = c.ProductType;
        fields.ProcessorArchitecture = c.Architecture;
        fields.ServicePackSecondChar = c.ServicePackChar;
        EXPECT_EQ(c.Expected, ClassifyOSVersion(fields))
            << "platform " << c.Platform << " version " << c.Major << "." << c.Minor << " product "
            << int(c.ProductType) << " architecture " << c.Architecture << " service pack "
            << static_cast<int>(c.ServicePackChar);
    }
}

TEST(OSVersion, TheRunningSystemIsRecognised)
{
    // The tests run on Windows 7 or later (Wine presents itself as 6.1): a failed query would give 0.
    const int code = RevuvIrez::GetOSVersionCode();
    EXPECT_TRUE(code == RevuvIrez::OSVersionWindows7 || code == RevuvIrez::OSVersionNewer) << code;
}

} // namespace
