// The least a program can do to run the hall's start-up component: load fabrik2.dll beside itself and
// make, initialise, run and release the component. The start-up benchmark measures the host against it.
#include "StartComponentRun.h"
#include "app/FactoryLibrary.h" // FactoryLibraryFile
#include "util/IgnoreResult.h"
#include "util/ModuleFileName.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <string>

using namespace RevuvIrez;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    // A directory cut short names no file, and the load fails.
    wchar_t dir[MAX_PATH] = {};
    IgnoreResult(ReadModuleDir(GetModuleHandleW(nullptr), dir, MAX_PATH));
    const UniqueModule module(LoadLibraryW((std::wstring(dir) + L"\\" + FactoryLibraryFile).c_str()));
    if (!module)
        return 1;
    RunStartComponentOf(module.get(), commandLine);
    return 0;
}
