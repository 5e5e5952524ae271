#include "app/OSVersion.h"

#include <gtest/gtest.h>

using RevuvIrez::ClassifyOSVersion;
using RevuvIrez::OSVersionFields;

namespace
{

// The named codes keep the numbers of the release table, which the host's comparisons rely on.
static_assert(RevuvIrez::OSVersionUnknown == 0 && RevuvIrez::OSVersionWindows95 == 1 &&
              RevuvIrez::OSVersionWindows98 == 2 && RevuvIrez::OSVersionWindows98SE == 3 &&
              RevuvIrez::OSVersionWindowsMe == 4 && RevuvIrez::OSVersionNt4OrOlder == 5 &&
              RevuvIrez::OSVersionWindows2000 == 6 && RevuvIrez::OSVersionWindowsXP == 7 &&
              RevuvIrez::OSVersionServer2003 == 8 && RevuvIrez::OSVersionWindowsXPx64 == 9 &&
              RevuvIrez::OSVersionWindowsVista == 10 && RevuvIrez::OSVersionWindows7 == 11 &&
              RevuvIrez::OSVersionNewer == 20);

struct VersionCase
{
    unsigned long Platform, Major, Minor;
    unsigned char ProductType;
    unsigned short Architecture;
    wchar_t ServicePackChar;
    int Expected;        // the code, as the release table gives it
    const char* Release; // what the code stands for, for the failure message
};

TEST(OSVersion, ClassifiesEveryRowOfTheReleaseTable)
{
    const VersionCase cases[] = {
        {2, 3, 51, 1, 0, 0, 5, "NT 4.0 and older"},
        {2, 4, 0, 1, 0, 0, 5, "NT 4.0 and older"},
        {2, 5, 0, 1, 0, 0, 6, "Windows 2000"},
        {2, 5, 1, 1, 0, 0, 7, "Windows XP"},
        {2, 5, 2, 1, 9, 0, 9, "Windows XP Professional x64"},
        {2, 5, 2, 3, 9, 0, 8, "Windows Server 2003: a server product on AMD64"},
        {2, 5, 2, 0, 9, 0, 8, "Windows Server 2003: only the basic structure read, product type 0"},
        {2, 5, 2, 1, 0, 0, 8, "Windows Server 2003: a workstation on x86"},
        {2, 5, 3, 1, 0, 0, 20, "newer"},
        {2, 6, 0, 1, 0, 0, 10, "Windows Vista, Server 2008"},
        {2, 6, 1, 1, 0, 0, 11, "Windows 7, Server 2008 R2"},
        {2, 6, 2, 1, 0, 0, 20, "newer"},
        {2, 6, 3, 1, 9, 0, 20, "newer"},
        {2, 10, 0, 1, 9, 0, 20, "newer"},
        {1, 4, 0, 0, 0, 0, 1, "Windows 95"},
        {1, 4, 10, 0, 0, L'A', 3, "Windows 98 SE"},
        {1, 4, 10, 0, 0, L'B', 3, "Windows 98 SE"},
        {1, 4, 10, 0, 0, L'C', 2, "Windows 98"},
        {1, 4, 10, 0, 0, 0, 2, "Windows 98"},
        {1, 4, 90, 0, 0, 0, 4, "Windows Me"},
        {1, 4, 3, 0, 0, 0, 0, "unrecognised 9x minor version"},
        {1, 5, 0, 0, 0, 0, 0, "unrecognised 9x major version"},
        {0, 6, 1, 1, 0, 0, 0, "unrecognised platform"},
        {3, 6, 1, 1, 0, 0, 0, "unrecognised platform"},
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
            << c.Release << ": platform " << c.Platform << " version " << c.Major << "." << c.Minor
            << " product " << int(c.ProductType) << " architecture " << c.Architecture << " service pack "
            << static_cast<int>(c.ServicePackChar);
    }
}

// What GetVersionExW reports from Windows 7 on, to a program whose manifest lists every release up to
// Windows 10 and 11 and to one without a manifest, which is told 6.2 from Windows 8.1 on. The host's
// manifest must not change its classification on any release: the same code either way.
TEST(OSVersion, TheManifestsReportedVersionsClassifyAsTheLegacyOnes)
{
    struct Reported
    {
        const char* Release;
        unsigned long ManifestMajor, ManifestMinor; // with the host's supportedOS entries
        unsigned long LegacyMajor, LegacyMinor;     // without a manifest
        int Expected;
    };
    const Reported releases[] = {
        {"Windows 7", 6, 1, 6, 1, RevuvIrez::OSVersionWindows7},
        {"Windows 8", 6, 2, 6, 2, RevuvIrez::OSVersionNewer},
        {"Windows 8.1", 6, 3, 6, 2, RevuvIrez::OSVersionNewer},
        {"Windows 10", 10, 0, 6, 2, RevuvIrez::OSVersionNewer},
        {"Windows 11 (10.0, build 22000 on)", 10, 0, 6, 2, RevuvIrez::OSVersionNewer},
    };
    for (const Reported& r : releases)
    {
        for (const unsigned short architecture : {0, 9}) // x86, and a 32-bit process under WOW64 on x64
        {
            OSVersionFields fields;
            fields.PlatformId = 2;
            fields.ProductType = 1;
            fields.ProcessorArchitecture = architecture;
            fields.Major = r.ManifestMajor;
            fields.Minor = r.ManifestMinor;
            const int withManifest = ClassifyOSVersion(fields);
            fields.Major = r.LegacyMajor;
            fields.Minor = r.LegacyMinor;
            const int withoutManifest = ClassifyOSVersion(fields);
            EXPECT_EQ(r.Expected, withManifest) << r.Release << ", architecture " << architecture;
            EXPECT_EQ(withoutManifest, withManifest) << r.Release << ", architecture " << architecture;
        }
    }
}

TEST(OSVersion, TheRunningSystemIsRecognised)
{
    // The tests run on Windows 7 or later (Wine presents itself as 6.1): a failed query would give 0.
    const int code = RevuvIrez::GetOSVersionCode();
    EXPECT_TRUE(code == RevuvIrez::OSVersionWindows7 || code == RevuvIrez::OSVersionNewer) << code;
}

} // namespace
