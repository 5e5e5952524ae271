// Builds the thousand-library hall of the tests in a folder, for measuring the sealing tool on it:
// MakeLibraryHall ROOT [FIXTURE-DIR]. FIXTURE-DIR (by default this program's folder) holds the test
// build's PESample.dll and the other fixture libraries.
#include "LibraryHall.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fwprintf(stderr, L"usage: MakeLibraryHall ROOT [FIXTURE-DIR]\n");
        return 2;
    }
    std::wstring fixtureDir;
    if (argc == 3)
        fixtureDir = argv[2];
    else
    {
        wchar_t self[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        fixtureDir = std::wstring(self, length);
        fixtureDir.erase(fixtureDir.rfind(L'\\'));
    }
    const TestHarness::LibraryHall hall = TestHarness::BuildLibraryHall(argv[1], fixtureDir);
    if (!hall.Problem.empty())
    {
        std::fwprintf(stderr, L"MakeLibraryHall: %ls\n", hall.Problem.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"%u libraries in %ls\n", static_cast<unsigned>(hall.Libraries.size()), argv[1]);
    return 0;
}
