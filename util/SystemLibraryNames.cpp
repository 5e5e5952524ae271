#include "SystemLibraryNames.h"

// The names live in this file alone so that a test build of a program can compile it again with one of
// them replaced by a name the system folder never holds (REVUVIREZ_UNFINDABLE_BCRYPT and the like) and
// link that object in place of this library's: the shipped programs read no setting that could do so.
namespace RevuvIrez
{

#if defined(REVUVIREZ_UNFINDABLE_BCRYPT)
const wchar_t* const BcryptLibraryName = L"nosuchbcrypt.dll";
#else
const wchar_t* const BcryptLibraryName = L"bcrypt.dll";
#endif

#if defined(REVUVIREZ_UNFINDABLE_GDIPLUS)
const wchar_t* const GdiplusLibraryName = L"nosuchgdiplus.dll";
#else
const wchar_t* const GdiplusLibraryName = L"gdiplus.dll";
#endif

#if defined(REVUVIREZ_UNFINDABLE_VERSION)
const wchar_t* const VersionLibraryName = L"nosuchversion.dll";
#else
const wchar_t* const VersionLibraryName = L"version.dll";
#endif

const wchar_t* const DbghelpLibraryName = L"dbghelp.dll";

} // namespace RevuvIrez
