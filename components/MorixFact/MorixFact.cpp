// Stand-in framework component-factory library. CreateComponent(361, 0) gives the root factory, whose
// MakeComponent(361, 0) gives the component factory that the host attaches once and shuts down at the
// end of the run. Like any module of the framework, it also takes part in the teardown itself through
// MorixDllFreeMap and MorixSetDllSafe.
//
// Journal lines begin with the module's file name without ".dll" ("MorixFact CreateComponent 361 0"),
// so that a copy laid out under another name tells its calls apart. Failure switches
// (REVUVIREZ_STANDIN): CreateComponent=null, MakeComponent=null. MORIXFACT_NO_CREATECOMPONENT builds
// the library without its CreateComponent export.
#include "app/ComponentAbi.h"
#include "common/StandInJournal.h"

#include <windows.h>

#include <string>

namespace
{

// This module's file name without its folder and its ".dll".
std::wstring OwnName()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnName), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name(path);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

class ComponentFactory final : public Morix::IMorixComponentFactory
{
public:
    void __stdcall Detach(int flag) override
    {
        StandIn::Journal(L"%ls Detach %d", OwnName().c_str(), flag);
        if (m_attached > 0)
            --m_attached;
    }

    void __stdcall Attach(int flag) override
    {
        StandIn::Journal(L"%ls Attach %d", OwnName().c_str(), flag);
        ++m_attached;
    }

    void __stdcall FreeAll() override { StandIn::Journal(L"%ls FreeAll", OwnName().c_str()); }

private:
    int m_attached = 0;
};

class RootFactory final : public IMorixRootFactory
{
public:
    Morix::IMorixComponentFactory* __stdcall MakeComponent(unsigned int componentId, int reserved) override
    {
        StandIn::Journal(L"%ls MakeComponent %u %d", OwnName().c_str(), componentId, reserved);
        if (StandIn::Switch(L"MakeComponent=null") || componentId != ComponentFactoryId)
            return nullptr;
        return &m_componentFactory;
    }

private:
    ComponentFactory m_componentFactory;
};

RootFactory g_root;

} // namespace

extern "C"
{

#ifndef MORIXFACT_NO_CREATECOMPONENT
    __declspec(dllexport) IMorixRootFactory* CreateComponent(unsigned int componentId, int reserved)
    {
        StandIn::Journal(L"%ls CreateComponent %u %d", OwnName().c_str(), componentId, reserved);
        if (StandIn::Switch(L"CreateComponent=null") || componentId != ComponentFactoryId)
            return nullptr;
        return &g_root;
    }
#endif

    __declspec(dllexport) void MorixDllFreeMap()
    {
        StandIn::Journal(L"%ls MorixDllFreeMap", OwnName().c_str());
    }

    __declspec(dllexport) void MorixSetDllSafe(int value)
    {
        StandIn::Journal(L"%ls MorixSetDllSafe %d", OwnName().c_str(), value);
    }

} // extern "C"
