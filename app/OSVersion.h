// Classification of the running Windows release.
#pragma once

namespace RevuvIrez
{

// OSVersionCode values the host relies on.
constexpr int OSVersionUnknown = 0;
constexpr int OSVersionWindows7 = 11;
constexpr int OSVersionNewer = 20;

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
