#include "FrameworkTeardown.h"

#include "TMorixPtr.h"
#include "util/LoadedModules.h"
#include "util/ModuleExport.h"
#include "util/Timeline.h"

#include <vector>

namespace RevuvIrez
{

namespace
{
// Calls the export name, of type Function, in every module of the list that has it, in the list's order.
// call receives the export.
template <typename Function, typename Call>
void CallInEveryModule(const std::vector<HMODULE>& modules, const char* name, Call call) noexcept
{
    for (const HMODULE module : modules)
    {
        if (const Function function = GetModuleExport<Function>(module, name))
            call(function);
    }
}
} // namespace

void TeardownFramework() noexcept
{
    REVUVIREZ_TIMELINE_SCOPE(Teardown);
    Morix::TMorixPtr<Morix::IMorixComponentFactory, 0> holder;

    // One list serves both walks, so the second visits the same modules in the same order. It is the
    // loader's own, in a module snapshot's order: a snapshot would copy every module's names and paths,
    // and each step through it maps and unmaps the copy again, which was most of the teardown's time.
    const std::vector<HMODULE> modules = LoadedModules();
    Morix::IMorixComponentFactory* factory = holder.GetFactory();
    if (modules.empty() || factory == nullptr)
        return;

    CallInEveryModule<MorixDllFreeMapFn>(modules, "MorixDllFreeMap",
                                         [](MorixDllFreeMapFn freeMap) { freeMap(); });
    factory->FreeAll();
    factory->Detach(1);
    CallInEveryModule<MorixSetDllSafeFn>(modules, "MorixSetDllSafe",
                                         [](MorixSetDllSafeFn setDllSafe) { setDllSafe(0); });
}

} // namespace RevuvIrez
