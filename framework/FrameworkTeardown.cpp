#include "FrameworkTeardown.h"

#include "TMorixPtr.h"
#include "util/ModuleExport.h"

#include <psapi.h> // EnumProcessModules (K32EnumProcessModules in kernel32 from Windows 7 on)

#include <new>
#include <vector>

namespace RevuvIrez
{

namespace
{
// The modules of this process in the order a module snapshot (CreateToolhelp32Snapshot with
// TH32CS_SNAPMODULE) lists them, the loader's load order, the executable first; empty when they cannot
// be listed. Asked of the loader directly: a snapshot costs a copy of every module's names and paths,
// and each step through it maps and unmaps the copy again, which is most of the teardown's time.
std::vector<HMODULE> LoadedModules() noexcept
{
    try
    {
        std::vector<HMODULE> modules(64);
        for (;;)
        {
            DWORD neededBytes = 0;
            const DWORD capacityBytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
            if (!EnumProcessModules(GetCurrentProcess(), modules.data(), capacityBytes, &neededBytes))
                return {};
            const size_t count = neededBytes / sizeof(HMODULE);
            const bool complete = neededBytes <= capacityBytes;
            modules.resize(count);
            if (complete)
                return modules;
            // Modules were loaded since the buffer was sized: ask again with room for all of them.
        }
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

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
    Morix::TMorixPtr<Morix::IMorixComponentFactory, 0> holder;

    // One list serves both walks, so the second visits the same modules in the same order.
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
