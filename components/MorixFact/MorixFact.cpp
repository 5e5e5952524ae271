// Stand-in framework component-factory library. CreateComponent(361, 0) gives the root factory, whose
// MakeComponent(361, 0) gives the component factory that the host attaches once and shuts down at the
// end of the run. Like any module of the framework, it also takes part in the teardown itself through
// MorixDllFreeMap and MorixSetDllSafe.
//
// Journal lines begin with the module's file name without ".dll" ("MorixFact CreateComponent 361 0"),
// so that a copy laid out under another name tells its calls apart. Failure switches
// (REVUVIREZ_STANDIN): CreateComponent=null, MakeComponent=null. MORIXFACT_NO_CREATECOMPONENT builds
// the library without its CreateComponent export.
#include "abi/ComponentAbi.h"
#include "common/StandInJournal.h"

#include <windows.h>

#include <string>

// Nothing here throws: the journal and the module's name are made without exceptions.
namespace
{

class ComponentFactory final : public Morix::IMorixComponentFactory
{
public:
    void __stdcall Detach(int flag) noexcept override
    {
        StandIn::Journal(L"%ls Detach %d", StandIn::OwnModuleName().c_str(), flag);
        if (Attached > 0)
            --Attached;
    }

    void __stdcall Attach(int flag) noexcept override
    {
        StandIn::Journal(L"%ls Attach %d", StandIn::OwnModuleName().c_str(), flag);
        ++Attached;
    }

    void __stdcall FreeAll() noexcept override
    {
        StandIn::Journal(L"%ls FreeAll", StandIn::OwnModuleName().c_str());
    }

private:
    int Attached = 0;
};

class RootFactory final : public IMorixRootFactory
{
public:
    Morix::IMorixComponentFactory* __stdcall MakeComponent(unsigned int componentId,
                                                           int reserved) noexcept override
    {
        StandIn::Journal(L"%ls MakeComponent %u %d", StandIn::OwnModuleName().c_str(), componentId, reserved);
        if (StandIn::Switch(L"MakeComponent=null") || componentId != ComponentFactoryId)
            return nullptr;
        return &Components;
    }

private:
    ComponentFactory Components;
};

[[maybe_unused]] RootFactory Root; // unused in the build without CreateComponent

} // namespace

extern "C"
{

#ifndef MORIXFACT_NO_CREATECOMPONENT
    __declspec(dllexport) IMorixRootFactory* CreateComponent(unsigned int componentId, int reserved) noexcept
    {
        StandIn::Journal(L"%ls CreateComponent %u %d", StandIn::OwnModuleName().c_str(), componentId,
                         reserved);
        if (StandIn::Switch(L"CreateComponent=null") || componentId != ComponentFactoryId)
            return nullptr;
        return &Root;
    }
#endif

    __declspec(dllexport) void MorixDllFreeMap() noexcept
    {
        StandIn::Journal(L"%ls MorixDllFreeMap", StandIn::OwnModuleName().c_str());
    }

    __declspec(dllexport) void MorixSetDllSafe(int value) noexcept
    {
        StandIn::Journal(L"%ls MorixSetDllSafe %d", StandIn::OwnModuleName().c_str(), value);
    }

} // extern "C"
