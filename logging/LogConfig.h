// The debug INI read and applied to the log object: output levels, switch levels and outputs.
#pragma once

#include "LogConfigText.h" // ParseLevel, ExtractSwitchName, SwitchNameCapacity

#include "abi/ComponentAbi.h" // ILog

#include <windows.h> // FILETIME

namespace RevuvIrez
{

// The debug INI below the base directory. The forward slashes reach the file system as they are.
constexpr wchar_t DebugIniRelativePath[] = L"/Config/Original/RevuvIrezDebug.ini";

// Sets both output levels and the level of each valid switch of the [SwitchLevels] section, on both
// outputs. 0 (and no call on the log object) when the base or the log object is missing, or when the
// INI path does not fit; else 1.
[[nodiscard]] int ApplyLevels(const wchar_t* baseDir, ILog* log) noexcept;

// Opens or closes the debugger output and then the file output, as ScriboDebugger and ScriboFile say.
// Same results as ApplyLevels.
[[nodiscard]] int ApplyOutputs(const wchar_t* baseDir, ILog* log) noexcept;

// "<base>\Config\Log\YYYYMMDD_HHMMSS_<process id>_<program>.log" into buffer (PathCapacity characters),
// from the process's creation time in local time. 1 when the whole name fits; else 0, buffer empty.
[[nodiscard]] int BuildLogFileName(const wchar_t* baseDir, wchar_t* buffer) noexcept;

// The debug INI's last-write time; zero when it cannot be read.
[[nodiscard]] FILETIME GetConfigFileTime(const wchar_t* baseDir) noexcept;

// Makes the INI service drop its cached copy of the debug INI, so that the next reads see the file.
void FlushConfigCache(const wchar_t* baseDir) noexcept;

} // namespace RevuvIrez
