// The least a program can do to run the hall's start-up component: load fabrik2.dll beside itself and
// make, initialise, run and release the component. The start-up benchmark measures the host against it.
#include "app/ComponentAbi.h"

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring library(path);
    library = library.substr(0, library.rfind(L'\\') + 1) + L"fabrik2.dll";

    HMODULE module = LoadLibraryW(library.c_str());
    if (module == nullptr)
        return 1;
    auto createFactorys =
        reinterpret_cast<CreateFactorysFn>(reinterpret_cast<void*>(GetProcAddress(module, "CreateFactorys")));
    auto getFactory =
        reinterpret_cast<GetFactoryFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetFactory")));
    auto releaseFactorys = reinterpret_cast<ReleaseFactorysFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ReleaseFactorys")));
    if (createFactorys != nullptr)
        createFactorys();
    if (IFactory* factory = getFactory != nullptr ? getFactory(2) : nullptr)
    {
        if (IStartComponent* component = factory->CreateObject(0, L"Kickoff.dll", 188429))
        {
            if (component->Init() != 0)
                component->Run(commandLine);
            factory->ReleaseObject(component, 0);
        }
    }
    if (releaseFactorys != nullptr)
        releaseFactorys();
    FreeLibrary(module);
    return 0;
}
