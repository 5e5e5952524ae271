// The file names of the platform libraries that the programs bind at run time rather than import.
#pragma once

namespace RevuvIrez
{

// L"bcrypt.dll": MD5 through CNG, and the sealing tool's random bytes.
extern const wchar_t* const BcryptLibraryName;
// L"gdiplus.dll": the host's GDI+ start-up and shutdown.
extern const wchar_t* const GdiplusLibraryName;
// L"version.dll": the damaged-files prompt's reading of the program's version resource.
extern const wchar_t* const VersionLibraryName;

// L"dbghelp.dll": the crash report's minidump.
extern const wchar_t* const DbghelpLibraryName;

} // namespace RevuvIrez
