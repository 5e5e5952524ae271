#include "OSVersion.h"

#include "util/WindowsVersion.h"

namespace RevuvIrez
{

namespace
{
constexpr unsigned long PlatformWin9x = 1; // VER_PLATFORM_WIN32_WINDOWS
constexpr unsigned long PlatformNt = 2;    // VER_PLATFORM_WIN32_NT
constexpr unsigned char ProductWorkstation = 1;
constexpr unsigned short ArchitectureAmd64 = 9;

int ClassifyNt(const OSVersionFields& f) noexcept
{
    if (f.Major <= 4)
        return OSVersionNt4OrOlder;
    if (f.Major == 5)
    {
        switch (f.Minor)
        {
        case 0:
            return OSVersionWindows2000;
        case 1:
            return OSVersionWindowsXP;
        case 2:
            return f.ProductType == ProductWorkstation && f.ProcessorArchitecture == ArchitectureAmd64
                       ? OSVersionWindowsXPx64
                       : OSVersionServer2003;
        default:
            return OSVersionNewer;
        }
    }
    if (f.Major == 6)
    {
        if (f.Minor == 0)
            return OSVersionWindowsVista;
        if (f.Minor == 1)
            return OSVersionWindows7;
        return OSVersionNewer;
    }
    return OSVersionNewer;
}

int ClassifyWin9x(const OSVersionFields& f) noexcept
{
    if (f.Major != 4)
        return OSVersionUnknown;
    switch (f.Minor)
    {
    case 0:
        return OSVersionWindows95;
    case 10:
        return f.ServicePackSecondChar == L'A' || f.ServicePackSecondChar == L'B' ? OSVersionWindows98SE
                                                                                  : OSVersionWindows98;
    case 90:
        return OSVersionWindowsMe;
    default:
        return OSVersionUnknown;
    }
}

} // namespace

int ClassifyOSVersion(const OSVersionFields& fields) noexcept
{
    if (fields.PlatformId == PlatformNt)
        return ClassifyNt(fields);
    if (fields.PlatformId == PlatformWin9x)
        return ClassifyWin9x(fields);
    return OSVersionUnknown;
}

int GetOSVersionCode() noexcept
{
    WindowsVersion version;
    if (!QueryWindowsVersion(version))
        return OSVersionUnknown;

    OSVersionFields fields;
    fields.PlatformId = version.Info.dwPlatformId;
    fields.Major = version.Info.dwMajorVersion;
    fields.Minor = version.Info.dwMinorVersion;
    fields.ProductType = version.Info.wProductType;
    fields.ProcessorArchitecture = version.ProcessorArchitecture;
    fields.ServicePackSecondChar = version.Info.szCSDVersion[1];
    return ClassifyOSVersion(fields);
}

} // namespace RevuvIrez
