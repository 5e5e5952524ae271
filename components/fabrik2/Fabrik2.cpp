// Stand-in factory library. Factory number 2 makes start-up components from a module beside this DLL.
#include "common/KickoffExports.h"
#include "common/StandInJournal.h"
#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/NoThrow.h"
#include "util/UniqueHandle.h"

#include <windows.h>

namespace
{

using RevuvIrez::GetModuleExport;
using RevuvIrez::IgnoreResult;
using RevuvIrez::NoThrow;

class Fabrik2Factory final : public IFactory
{
public:
    IStartComponent* __stdcall CreateObject(int reserved, const wchar_t* moduleFile,
                                            int componentId) noexcept override
    {
        StandIn::Journal(L"fabrik2 CreateObject %d %ls %d", reserved, moduleFile ? moduleFile : L"(null)",
                         componentId);
        if (StandIn::Switch(L"CreateObject=null") || moduleFile == nullptr || Component != nullptr)
            return nullptr;
        // No memory for the module's path: no component, as for a module that does not load.
        if (!NoThrow([&] { Module.reset(LoadLibraryW((StandIn::OwnModuleDir() + moduleFile).c_str())); }))
            return nullptr;
        const auto create = GetModuleExport<KickoffCreateComponentFn>(Module.get(), "KickoffCreateComponent");
        Component = create != nullptr ? create(componentId) : nullptr;
        if (Component == nullptr)
            Module.reset();
        return Component;
    }

    void __stdcall ReleaseObject(IStartComponent* component, int reserved) noexcept override
    {
        const bool ours = component != nullptr && component == Component;
        StandIn::Journal(L"fabrik2 ReleaseObject %ls %d", ours ? L"component" : L"unknown", reserved);
        if (!ours)
            return;
        const auto destroy =
            GetModuleExport<KickoffDestroyComponentFn>(Module.get(), "KickoffDestroyComponent");
        if (destroy != nullptr)
            destroy(component);
        Module.reset();
        Component = nullptr;
    }

    // Called as this library goes: a module still held then is left to the loader, because
    // FreeLibrary must not be called from DllMain.
    void LeaveModuleLoaded() noexcept { IgnoreResult(Module.release()); }

private:
    RevuvIrez::UniqueModule Module; // the module the component came from, while the component lives
    IStartComponent* Component = nullptr;
};

[[maybe_unused]] Fabrik2Factory Factory; // unused in the build without GetFactory
bool FactoriesCreated = false;

} // namespace

extern "C"
{

#ifndef FABRIK2_NO_GETFACTORY
    __declspec(dllexport) IFactory* GetFactory(int factoryNumber) noexcept
    {
        StandIn::Journal(L"fabrik2 GetFactory %d", factoryNumber);
        if (StandIn::Switch(L"GetFactory=null") || factoryNumber != StartFactoryNumber)
            return nullptr;
        return &Factory;
    }
#endif

#ifndef FABRIK2_NO_CREATEFACTORYS
    __declspec(dllexport) void CreateFactorys() noexcept
    {
        StandIn::Journal(L"fabrik2 CreateFactorys");
        FactoriesCreated = true;
    }
#endif

#ifndef FABRIK2_NO_RELEASEFACTORYS
    __declspec(dllexport) void ReleaseFactorys() noexcept
    {
        StandIn::Journal(L"fabrik2 ReleaseFactorys");
        FactoriesCreated = false;
    }
#endif

    BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept
    {
        if (reason == DLL_PROCESS_DETACH)
        {
            // The run time destroys Factory after this returns.
            Factory.LeaveModuleLoaded();
            // A null reserved pointer at detach means FreeLibrary, not the end of the process.
            if (reserved == nullptr)
                StandIn::Journal(L"fabrik2 Unloaded");
        }
        return TRUE;
    }

} // extern "C"
