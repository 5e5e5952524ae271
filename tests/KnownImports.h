// The functions the installed programs and libraries import, each with its DLL and the oldest Windows
// client that has it, so that a test can show that nothing the binaries need is newer than the Windows
// they declare.
#pragma once

#include <string>
#include <vector>

namespace TestHarness
{

// A Windows client release, as Microsoft's pages name the minimum supported client of a function.
struct WindowsClient
{
    int Major;
    int Minor;
    const char* Name;
};

// The releases the list names. Functions whose page gives Windows 2000 or XP are listed as XP, the oldest
// release that matters for a program that needs Windows 7 anyway.
constexpr WindowsClient WindowsXP = {5, 1, "Windows XP or earlier"};
constexpr WindowsClient WindowsVista = {6, 0, "Windows Vista"};
constexpr WindowsClient Windows7 = {6, 1, "Windows 7"};

// One imported function.
struct KnownImport
{
    const char* Dll;      // lower-case, as in the import table's library name once lower-cased
    const char* Function; // the name imported
    WindowsClient Minimum;
};

// Every function the installed binaries import by name.
const std::vector<KnownImport>& KnownImports();

// The entry for dll (any case) and function, or null when the list does not have it.
const KnownImport* FindKnownImport(const std::string& dll, const std::string& function);

} // namespace TestHarness
