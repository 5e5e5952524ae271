// A hall of a thousand libraries, built on demand from the platform's own 32-bit DLLs and the test
// build's fixtures rather than kept as binaries: folders with Chinese and Cyrillic names, three games
// with their settings, and the two libraries the host checks. The tests and the measurement of the
// sealing tool use the same hall.
#pragma once

#include <string>
#include <vector>

namespace TestHarness
{

// What BuildLibraryHall made.
struct LibraryHall
{
    std::vector<std::wstring> Libraries; // every library's path below the root, in the order made
    std::vector<std::wstring> Games;     // the games' names, as AuxClientData.ini writes them
    std::wstring Problem;                // why the hall could not be built; empty when it was
};

// Builds the hall in root (which may exist): count libraries, the first two Common\Scribo.dll and
// MorixFact.dll (named by Morix.ini), copied in turn from fixtureDir's PESample.dll, ResourceOnly.dll,
// Forwarder.dll and Wide64.dll (those present) and every 32-bit PE file named *.dll in the system
// folder (the one a 32-bit process sees, syswow64 under a 64-bit prefix). Every tenth library goes
// into one of the three games' folders, half of those into a folder inside the game's.
LibraryHall BuildLibraryHall(const std::wstring& root, const std::wstring& fixtureDir, size_t count = 1000);

} // namespace TestHarness
