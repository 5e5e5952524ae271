// Runs the component library locator in a process of its own, so that a test lays out Morix.ini and
// the libraries beside it, and journals (REVUVIREZ_JOURNAL) what the locator did:
//   "CheckFileTrust PATH TAG"  each trust check, from the recording check below
//   "Located PATH"             the file of the module the locator gave, or "Located null"
// With an argument, the probe first loads that library (a name relative to its own folder), as the
// components would have; after locating it releases its own reference and journals
// "Loaded after release yes|no", which tells whether the locator added one.
#include "common/StandInJournal.h"
#include "framework/ComponentLibraryLocator.h"
#include "trust/CheckFileTrust.h"
#include "util/UniqueHandle.h"

#include <windows.h>

namespace RevuvIrez
{
// Stands in for the trust subsystem in this program: it only records the call and lets the load go on.
int CheckFileTrust(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    StandIn::Journal(L"CheckFileTrust %ls %ls", path ? path : L"(null)", callerTag ? callerTag : L"(null)");
    return 1;
}
} // namespace RevuvIrez

int wmain(int argc, wchar_t** argv)
{
    RevuvIrez::UniqueModule preloaded;
    if (argc > 1)
        preloaded.reset(LoadLibraryW((StandIn::OwnModuleDir() + argv[1]).c_str()));

    const HMODULE located = RevuvIrez::LocateFactoryLibrary();
    wchar_t path[MAX_PATH] = {};
    if (located != nullptr)
        GetModuleFileNameW(located, path, MAX_PATH);
    StandIn::Journal(L"Located %ls", located != nullptr ? path : L"null");

    if (preloaded)
    {
        preloaded.reset();
        StandIn::Journal(L"Loaded after release %ls",
                         GetModuleHandleW(RevuvIrez::ComponentLibraryFile) != nullptr ? L"yes" : L"no");
    }
    return 0;
}
