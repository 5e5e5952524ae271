// The functions of the platform's version library that read a file's version resource.
#pragma once

#include <windows.h>

#include <winver.h>

namespace RevuvIrez
{

// version.dll's functions, bound together from the system folder's copy.
struct VersionFunctions
{
    decltype(&GetFileVersionInfoSizeW) GetFileVersionInfoSize = nullptr;
    decltype(&GetFileVersionInfoW) GetFileVersionInfo = nullptr;
    decltype(&VerQueryValueW) VerQueryValue = nullptr;
};

// The table, bound at the first call for the whole process; null when the system folder has no
// version.dll or it lacks one of the functions.
[[nodiscard]] const VersionFunctions* VersionLibrary() noexcept;

} // namespace RevuvIrez
