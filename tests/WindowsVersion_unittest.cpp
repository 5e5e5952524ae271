// The one version query of the host, on the running system: Wine presents an NT release of Windows 7 or
// later to this program, in the extended structure.
#include "util/WindowsVersion.h"

#include <gtest/gtest.h>

namespace
{

TEST(WindowsVersion, TheRunningSystemReportsAnNtReleaseInTheExtendedStructure)
{
    RevuvIrez::WindowsVersion version;
    ASSERT_TRUE(RevuvIrez::QueryWindowsVersion(version));
    EXPECT_EQ(version.Info.dwOSVersionInfoSize, 284u);
    EXPECT_EQ(version.Info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(version.Info.dwMajorVersion * 100 + version.Info.dwMinorVersion, 601u);
    EXPECT_NE(version.Info.wProductType, 0) << "only the basic structure was read";
    // The machine's processor, not the 32-bit process's.
    EXPECT_TRUE(version.ProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                version.ProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ||
                version.ProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64)
        << version.ProcessorArchitecture;
}

} // namespace
