#include "LogDllHelper.h"

#include "LogConfig.h"
#include "abi/ComponentAbi.h"
#include "trust/CheckFileTrust.h"
#include "util/IgnoreResult.h"
#include "util/LoadedModules.h"
#include "util/ModuleExport.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h"
#include "util/Timeline.h"
#include "util/UniqueHandle.h"

#include <libloaderapi.h> // LoadLibraryW

namespace RevuvIrez
{

namespace
{
// The log object of a module named Scribo.dll already in the process, from whatever folder; null when
// there is none, it has no GetLog, or GetLog gives none.
ILog* FindLoadedLog() noexcept
{
    const HMODULE library = FindLoadedModule(LogLibraryModuleName);
    if (library == nullptr)
        return nullptr;
    const GetLogFn getLog = GetModuleExport<GetLogFn>(library, "GetLog");
    return getLog != nullptr ? getLog() : nullptr;
}
} // namespace

CLogDllHelper::~CLogDllHelper()
{
    UninitLog();
}

void CLogDllHelper::SetupLogging() noexcept
{
    const std::wstring& programDir = GetExeDir();
    // Without its texts the binding loads nothing and reads no INI; the run goes on without it.
    IgnoreResult(NoThrow([&] {
        ModuleName = LogModuleIdentity;
        LibraryBaseDir = programDir;
        ConfigBaseDir = programDir;
    }));
    IgnoreResult(InitLog()); // always 1
    // A monitor that does not start leaves the configuration as applied once, for the rest of the run.
    IgnoreResult(StartConfigMonitor());
}

int CLogDllHelper::InitLog() noexcept
{
    // Whether the load made log objects shows in the search for one below.
    if (FindLoadedLog() == nullptr)
        IgnoreResult(LoadLogDll());

    // Recorded before the apply, whatever it finds, so that an edit during the apply is seen again.
    ConfigFileTime = GetConfigFileTime(ConfigBaseDir.c_str());

    ILog* log = FindLoadedLog();
    if (log == nullptr)
        return 1;
    REVUVIREZ_TIMELINE_SCOPE(LogConfiguration);
    FlushConfigCache(ConfigBaseDir.c_str());
    // ApplyOutputs fails exactly where ApplyLevels did, so its result has nothing more to say.
    if (ApplyLevels(ConfigBaseDir.c_str(), log))
        IgnoreResult(ApplyOutputs(ConfigBaseDir.c_str(), log));
    return 1;
}

int CLogDllHelper::LoadLogDll() noexcept
{
    if (ModuleName.empty() || LibraryBaseDir.empty())
        return 0;
    wchar_t libraryPath[PathCapacity] = {};
    if (!JoinPath(LibraryBaseDir.c_str(), LogLibraryRelativePath, libraryPath, PathCapacity))
        return 0;

    // The check reports a damaged file itself; the library is loaded whatever it found.
    IgnoreResult(CheckFileTrust(libraryPath, ModuleName.c_str()));

    // Not owned on purpose: every load keeps its reference until UninitLog and the destruction give
    // them back one at a time, also when the library turns out to have no CreateLogObjects.
    const HMODULE library = LoadLibraryW(libraryPath);
    if (library == nullptr)
        return 0;
    const CreateLogObjectsFn createLogObjects =
        GetModuleExport<CreateLogObjectsFn>(library, "CreateLogObjects");
    if (createLogObjects == nullptr)
        return 0;
    IgnoreResult(createLogObjects()); // its result is not used
    return 1;
}

int CLogDllHelper::StartConfigMonitor() noexcept
{
    // An empty base would put the watched folder in the root of the current drive.
    if (ConfigBaseDir.empty())
        return 0;
    wchar_t iniPath[PathCapacity] = {};
    wchar_t iniDir[PathCapacity] = {};
    if (!JoinPath(ConfigBaseDir.c_str(), DebugIniRelativePath, iniPath, PathCapacity) ||
        !GetParentDir(iniPath, iniDir, PathCapacity))
        return 0;

    std::shared_ptr<CFileMonitor> monitor = NoThrow(nullptr, [] { return std::make_shared<CFileMonitor>(); });
    if (!monitor)
        return 0;
    Monitor = std::move(monitor); // stops and destroys a monitor held before
    // A monitor that fails to start stays here, reporting nothing, until UninitLog.
    return Monitor->Start(iniDir, this);
}

int CLogDllHelper::OnFileChanged() noexcept
{
    // Any change in the folder arrives here; only a new last-write time of the INI counts.
    const FILETIME current = GetConfigFileTime(ConfigBaseDir.c_str());
    if (CompareFileTime(&current, &ConfigFileTime) == 0)
        return 0;
    return InitLog();
}

void CLogDllHelper::UninitLog() noexcept
{
    // First the monitor: its stop may still deliver waiting changes, which apply to the log object.
    if (Monitor)
    {
        REVUVIREZ_TIMELINE_SCOPE(MonitorStop);
        Monitor->Stop();
        Monitor.reset();
    }

    // The lookup adds no reference; this owner takes over one of those the loads kept and gives it back
    // at the end of the scope, after the objects are released.
    const UniqueModule loadReference(FindLoadedModule(LogLibraryModuleName));
    if (!loadReference)
        return;
    // Its result is not used.
    if (const ReleaseLogObjectsFn releaseLogObjects =
            GetModuleExport<ReleaseLogObjectsFn>(loadReference.get(), "ReleaseLogObjects"))
        IgnoreResult(releaseLogObjects());
}

} // namespace RevuvIrez
