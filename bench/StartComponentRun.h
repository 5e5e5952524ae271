// The start-up component's run as both yardsticks of the start-up benchmark do it, the host's own
// additions left out.
#pragma once

#include "abi/ComponentAbi.h"
#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"

#include <windows.h> // HMODULE

namespace RevuvIrez
{

// Through fabrik2.dll's exports (the library already loaded): creates the factories, makes the
// component, initialises and runs it with commandLine, releases it and then the factories.
inline void RunStartComponentOf(HMODULE factoryLibrary, const wchar_t* commandLine) noexcept
{
    const auto createFactorys = GetModuleExport<CreateFactorysFn>(factoryLibrary, "CreateFactorys");
    const auto getFactory = GetModuleExport<GetFactoryFn>(factoryLibrary, "GetFactory");
    const auto releaseFactorys = GetModuleExport<ReleaseFactorysFn>(factoryLibrary, "ReleaseFactorys");
    if (createFactorys != nullptr)
        createFactorys();
    if (IFactory* factory = getFactory != nullptr ? getFactory(StartFactoryNumber) : nullptr)
    {
        if (IStartComponent* component = factory->CreateObject(0, StartComponentModule, StartComponentId))
        {
            if (component->Init() != 0)
                IgnoreResult(component->Run(commandLine)); // returns when the hall closes
            factory->ReleaseObject(component, 0);
        }
    }
    if (releaseFactorys != nullptr)
        releaseFactorys();
}

} // namespace RevuvIrez
