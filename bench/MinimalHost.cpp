// The least a program can do to run the hall's start-up component: load fabrik2.dll beside itself and
// make, initialise, run and release the component. The start-up benchmark measures the host against it.
#include "StartComponentRun.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <string>

using namespace RevuvIrez;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring library(path);
    library = library.substr(0, library.rfind(L'\\') + 1) + L"fabrik2.dll";

    const UniqueModule module(LoadLibraryW(library.c_str()));
    if (!module)
        return 1;
    RunStartComponentOf(module.get(), commandLine);
    return 0;
}
