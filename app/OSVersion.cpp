#include "OSVersion.h"

#include "util/DeprecatedCalls.h"
#include "util/ModuleExport.h"

#include <windows.h> // GetVersionExW, GetNativeSystemInfo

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

// GetVersionExW is deprecated because it reports the version the program's manifest declares; that is
// exactly the version the classification is meant to use.
REVUVIREZ_DEPRECATED_CALLS_BEGIN
bool QueryVersion(OSVERSIONINFOEXW& info) noexcept
{
    info = {};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW); // 284 bytes
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        return true;
    info = {};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW); // 276 bytes; the product type then stays 0
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
}
REVUVIREZ_DEPRECATED_CALLS_END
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
    OSVERSIONINFOEXW info;
    if (!QueryVersion(info))
        return OSVersionUnknown;

    SYSTEM_INFO system = {};
    // Looked up by name: kernel32 of Windows 2000 has no such function.
    using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    const auto getNativeSystemInfo =
        GetModuleExport<GetNativeSystemInfoFn>(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo");
    if (getNativeSystemInfo != nullptr)
        getNativeSystemInfo(&system);
    else
        GetSystemInfo(&system);

    OSVersionFields fields;
    fields.PlatformId = info.dwPlatformId;
    fields.Major = info.dwMajorVersion;
    fields.Minor = info.dwMinorVersion;
    fields.ProductType = info.wProductType;
    fields.ProcessorArchitecture = system.wProcessorArchitecture;
    fields.ServicePackSecondChar = info.szCSDVersion[1];
    return ClassifyOSVersion(fields);
}

} // namespace RevuvIrez
