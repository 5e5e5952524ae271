// Stand-in factory library. Factory number 2 makes start-up components from a module beside this DLL.
#include "common/KickoffExports.h"
#include "common/StandInJournal.h"

#include <windows.h>

namespace
{

class Factory final : public IFactory
{
public:
    IStartComponent* __stdcall CreateObject(int reserved, const wchar_t* moduleFile, int componentId) override
    {
        StandIn::Journal(L"fabrik2 CreateObject %d %ls %d", reserved, moduleFile ? moduleFile : L"(null)",
                         componentId);
        if (StandIn::Switch(L"CreateObject=null") || moduleFile == nullptr || m_component != nullptr)
            return nullptr;
        m_module = LoadLibraryW((StandIn::OwnModuleDir() + moduleFile).c_str());
        auto create = reinterpret_cast<KickoffCreateComponentFn>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "KickoffCreateComponent")));
        m_component = create != nullptr ? create(componentId) : nullptr;
        if (m_component == nullptr && m_module != nullptr)
        {
            FreeLibrary(m_module);
            m_module = nullptr;
        }
        return m_component;
    }

    void __stdcall ReleaseObject(IStartComponent* component, int reserved) override
    {
        const bool ours = component != nullptr && component == m_component;
        StandIn::Journal(L"fabrik2 ReleaseObject %ls %d", ours ? L"component" : L"unknown", reserved);
        if (!ours)
            return;
        auto destroy = reinterpret_cast<KickoffDestroyComponentFn>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "KickoffDestroyComponent")));
        if (destroy != nullptr)
            destroy(component);
        FreeLibrary(m_module);
        m_module = nullptr;
        m_component = nullptr;
    }

private:
    HMODULE m_module = nullptr;
    IStartComponent* m_component = nullptr;
};

[[maybe_unused]] Factory g_factory; // unused in the build without GetFactory
bool g_factoriesCreated = false;

} // namespace

extern "C"
{

#ifndef FABRIK2_NO_GETFACTORY
    __declspec(dllexport) IFactory* GetFactory(int factoryNumber)
    {
        StandIn::Journal(L"fabrik2 GetFactory %d", factoryNumber);
        if (StandIn::Switch(L"GetFactory=null") || factoryNumber != StartFactoryNumber)
            return nullptr;
        return &g_factory;
    }
#endif

#ifndef FABRIK2_NO_CREATEFACTORYS
    __declspec(dllexport) void CreateFactorys()
    {
        StandIn::Journal(L"fabrik2 CreateFactorys");
        g_factoriesCreated = true;
    }
#endif

#ifndef FABRIK2_NO_RELEASEFACTORYS
    __declspec(dllexport) void ReleaseFactorys()
    {
        StandIn::Journal(L"fabrik2 ReleaseFactorys");
        g_factoriesCreated = false;
    }
#endif

    BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
    {
        // A null reserved pointer at detach means FreeLibrary, not the end of the process.
        if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
            StandIn::Journal(L"fabrik2 Unloaded");
        return TRUE;
    }

} // extern "C"
