// The functions of GDI+ that the host calls: its start-up and shutdown.
#pragma once

#include <windows.h>

#include <objbase.h> // PROPID, which gdiplus.h uses and WIN32_LEAN_AND_MEAN leaves out

#include <gdiplus.h>

namespace RevuvIrez
{

// gdiplus.dll's functions, bound together from the system folder's copy.
struct GdiplusFunctions
{
    decltype(&Gdiplus::GdiplusStartup) Startup = nullptr;
    decltype(&Gdiplus::GdiplusShutdown) Shutdown = nullptr;
};

// The table, bound at the first call for the whole process; null when the system folder has no
// gdiplus.dll or it lacks one of the functions.
[[nodiscard]] const GdiplusFunctions* GdiplusLibrary() noexcept;

} // namespace RevuvIrez
