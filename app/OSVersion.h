// Classification of the running Windows release.
#pragma once

namespace RevuvIrez
{

// The OSVersionCode values, each with the release it stands for. The numbers are fixed: the host compares
// them (Windows 7 and later have a taskbar identity), so their order is the releases' order, except that
// the Windows 9x line comes before the NT line, and every release after Windows 7 shares one value.
constexpr int OSVersionUnknown = 0;       // not recognised, or the version could not be read
constexpr int OSVersionWindows95 = 1;     // 9x 4.0
constexpr int OSVersionWindows98 = 2;     // 9x 4.10
constexpr int OSVersionWindows98SE = 3;   // 9x 4.10, service-pack text "?A" or "?B"
constexpr int OSVersionWindowsMe = 4;     // 9x 4.90
constexpr int OSVersionNt4OrOlder = 5;    // NT 4.0 and older
constexpr int OSVersionWindows2000 = 6;   // NT 5.0
constexpr int OSVersionWindowsXP = 7;     // NT 5.1
constexpr int OSVersionServer2003 = 8;    // NT 5.2, unless it is the one below
constexpr int OSVersionWindowsXPx64 = 9;  // NT 5.2 workstation on AMD64: Windows XP Professional x64
constexpr int OSVersionWindowsVista = 10; // NT 6.0: Windows Vista, Server 2008
constexpr int OSVersionWindows7 = 11;     // NT 6.1: Windows 7, Server 2008 R2
constexpr int OSVersionNewer = 20;        // NT 5.3 and later minor versions, 6.2 and later, 7 and later

// The version fields that decide the classification.
struct OSVersionFields
{
    unsigned long PlatformId = 0;
    unsigned long Major = 0;
    unsigned long Minor = 0;
    unsigned char ProductType = 0; // VER_NT_WORKSTATION is 1; 0 when only the basic structure was read
    unsigned short ProcessorArchitecture = 0; // PROCESSOR_ARCHITECTURE_AMD64 is 9
    wchar_t ServicePackSecondChar = L'\0';    // szCSDVersion[1], which tells Windows 98 SE apart
};

// The OSVersionCode of a set of version fields (0 when unrecognised).
int ClassifyOSVersion(const OSVersionFields& fields) noexcept;

// The OSVersionCode of the running system, as GetVersionExW reports it to this program.
int GetOSVersionCode() noexcept;

} // namespace RevuvIrez
