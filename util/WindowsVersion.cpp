#include "WindowsVersion.h"

#include "DeprecatedCalls.h"
#include "ModuleExport.h"

#include <windows.h> // GetVersionExW, GetNativeSystemInfo

namespace RevuvIrez
{

namespace
{

// GetVersionExW is deprecated because it reports the version the program's manifest declares; that is
// exactly the version the host is meant to use.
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

WORD NativeProcessorArchitecture() noexcept
{
    SYSTEM_INFO system = {};
    // Looked up by name: kernel32 of Windows 2000 has no such function.
    using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
    const auto getNativeSystemInfo =
        GetModuleExport<GetNativeSystemInfoFn>(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo");
    if (getNativeSystemInfo != nullptr)
        getNativeSystemInfo(&system);
    else
        GetSystemInfo(&system);
    return system.wProcessorArchitecture;
}

} // namespace

bool QueryWindowsVersion(WindowsVersion& version) noexcept
{
    if (!QueryVersion(version.Info))
        return false;
    version.ProcessorArchitecture = NativeProcessorArchitecture();
    return true;
}

} // namespace RevuvIrez
