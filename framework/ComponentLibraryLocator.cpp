#include "ComponentLibraryLocator.h"

#include "trust/CheckFileTrust.h"
#include "util/IgnoreResult.h"
#include "util/LoadedModules.h"
#include "util/PathHelpers.h"
#include "util/Timeline.h"

namespace RevuvIrez
{

namespace
{
constexpr wchar_t TrustCallerTag[] = L"morixpointer_t";
} // namespace

HMODULE LocateFactoryLibrary() noexcept
{
    // The components loaded it already: taken as it is, its reference count stays theirs.
    if (HMODULE loaded = FindLoadedModule(ComponentLibraryFile))
        return loaded;

    // JoinPath refuses (and reports) rather than cut the name to another file's.
    REVUVIREZ_TIMELINE_BEGIN(MorixIni);
    wchar_t startFile[PathCapacity] = {};
    if (!JoinPath(GetModuleDir(), ComponentConfigFile, startFile, PathCapacity))
        return nullptr;
    wchar_t configFile[PathCapacity] = {};
    if (!ResolveConfigFile(startFile, configFile, PathCapacity))
        return nullptr;
    wchar_t libraryPath[PathCapacity] = {};
    if (!ResolveLibraryPath(configFile, libraryPath))
        return nullptr;
    REVUVIREZ_TIMELINE_END(MorixIni);

    // The check sees the file that is to load. Even a path that is not loaded is checked: the first check
    // of the process loads the manifests and reports a hall it cannot find.
    const int loadable = MakeLoadedLibraryPath(libraryPath);
    // The load goes ahead whatever the check reports; the check's own prompt and log tell the user.
    REVUVIREZ_TIMELINE_BEGIN(SecondTrustCheck);
    IgnoreResult(CheckFileTrust(libraryPath, TrustCallerTag));
    REVUVIREZ_TIMELINE_END(SecondTrustCheck);
    if (!loadable)
        return nullptr;
    // Never freed: the framework's library stays loaded to the end of the process.
    REVUVIREZ_TIMELINE_SCOPE(MorixFactLoad);
    return LoadLibraryW(libraryPath);
}

} // namespace RevuvIrez
