// Prints the Windows version that GetVersionExW reports to this program, which carries the host's
// application manifest, and the host's classification of it: "MAJOR.MINOR CODE".
#include "app/OSVersion.h"
#include "util/DeprecatedCalls.h"

#include <windows.h>

#include <cstdio>

int main()
{
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    REVUVIREZ_DEPRECATED_CALLS_BEGIN
    const BOOL read = GetVersionExW(&info);
    REVUVIREZ_DEPRECATED_CALLS_END
    if (!read)
        return 1;
    std::printf("%lu.%lu %d\n", info.dwMajorVersion, info.dwMinorVersion, RevuvIrez::GetOSVersionCode());
    return 0;
}
