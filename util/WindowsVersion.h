// What the running system reports of its own release: one query for every part of the host that asks.
#pragma once

#include <windows.h> // OSVERSIONINFOEXW, WORD

namespace RevuvIrez
{

// The system's version as GetVersionExW reports it to this program, and the machine's processor.
struct WindowsVersion
{
    // The extended fields (wProductType among them) stay 0 where only the basic structure could be read.
    OSVERSIONINFOEXW Info = {};
    // The machine's processor (PROCESSOR_ARCHITECTURE_*), not this 32-bit process's emulated one.
    WORD ProcessorArchitecture = 0;
};

// Fills version; false when the system reports no version in either structure.
[[nodiscard]] bool QueryWindowsVersion(WindowsVersion& version) noexcept;

} // namespace RevuvIrez
