// The platform floor of the hall's start-up: the platform and component work that a run of the hall
// cannot avoid, in the host's order, and none of the host's own (no manifests or checks, no log
// configuration, no monitor, no leftover-process stop, no framework walk). The start-up benchmark
// measures the host against it, beside MinimalHost.
#include "StartComponentRun.h"
#include "abi/ComponentAbi.h"
#include "app/FactoryLibrary.h"                // FactoryLibraryFile
#include "app/TaskbarIdentity.h"               // TaskbarIdentity
#include "framework/ComponentLibraryLocator.h" // ComponentLibraryFile
#include "logging/LogDllHelper.h"              // LogLibraryRelativePath
#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/ModuleFileName.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <objbase.h> // CoInitialize
#include <gdiplus.h> // GdiplusStartup
#include <shlobj.h>  // SetCurrentProcessExplicitAppUserModelID

#include <string>

using namespace RevuvIrez;

namespace
{
std::wstring BesideProgram(const wchar_t* relativePath)
{
    // A directory cut short names no file, and the load that follows fails and says so.
    wchar_t dir[MAX_PATH] = {};
    IgnoreResult(ReadModuleDir(GetModuleHandleW(nullptr), dir, MAX_PATH));
    return std::wstring(dir) + L"\\" + relativePath;
}

void RunStartComponent(const wchar_t* commandLine)
{
    const UniqueModule module(LoadLibraryW(BesideProgram(FactoryLibraryFile).c_str()));
    if (module)
        RunStartComponentOf(module.get(), commandLine);
}

// The framework's factory as the teardown uses it; the library stays loaded, as the host leaves it.
void ShutDownFramework()
{
    const HMODULE library = LoadLibraryW(BesideProgram(ComponentLibraryFile).c_str());
    if (library == nullptr)
        return;
    const auto createComponent = GetModuleExport<CreateComponentFn>(library, "CreateComponent");
    IMorixRootFactory* root = createComponent != nullptr ? createComponent(ComponentFactoryId, 0) : nullptr;
    Morix::IMorixComponentFactory* factory =
        root != nullptr ? root->MakeComponent(ComponentFactoryId, 0) : nullptr;
    if (factory == nullptr)
        return;
    factory->Attach(1);
    factory->FreeAll();
    factory->Detach(1);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    // The results are not examined, as the host does not examine them.
    IgnoreResult(SetCurrentProcessExplicitAppUserModelID(TaskbarIdentity));
    IgnoreResult(CoInitialize(nullptr));

    // Loaded once and released once at the end, as the host's binding does.
    const UniqueModule logLibrary(LoadLibraryW(BesideProgram(LogLibraryRelativePath).c_str()));
    if (const auto createLogObjects =
            GetModuleExport<CreateLogObjectsFn>(logLibrary.get(), "CreateLogObjects"))
        IgnoreResult(createLogObjects());
    if (const auto getLog = GetModuleExport<GetLogFn>(logLibrary.get(), "GetLog"))
        IgnoreResult(getLog());

    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    IgnoreResult(Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr));

    RunStartComponent(commandLine);
    ShutDownFramework();

    CoUninitialize();
    Gdiplus::GdiplusShutdown(gdiplusToken);
    if (const auto releaseLogObjects =
            GetModuleExport<ReleaseLogObjectsFn>(logLibrary.get(), "ReleaseLogObjects"))
        IgnoreResult(releaseLogObjects());
    return 0;
}
