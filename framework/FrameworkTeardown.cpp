#include "FrameworkTeardown.h"

#include "TMorixPtr.h"
#include "util/ModuleExport.h"
#include "util/UniqueHandle.h"

#include <tlhelp32.h> // CreateToolhelp32Snapshot, Module32FirstW

namespace RevuvIrez
{

namespace
{
// Calls the export name, of type Function, in every module of the snapshot that has it, in the
// snapshot's order from its first module. call receives the export.
template <typename Function, typename Call>
void CallInEveryModule(HANDLE snapshot, const char* name, Call call) noexcept
{
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry); // 1064 in the 32-bit headers
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
    {
        if (const Function function = GetModuleExport<Function>(entry.hModule, name))
            call(function);
    }
}
} // namespace

void TeardownFramework() noexcept
{
    Morix::TMorixPtr<Morix::IMorixComponentFactory, 0> holder;

    // One snapshot serves both walks, so the second visits the same modules in the same order.
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, /* th32ProcessID */ 0));
    Morix::IMorixComponentFactory* factory = holder.GetFactory();
    if (!snapshot || factory == nullptr)
        return;

    CallInEveryModule<MorixDllFreeMapFn>(snapshot.get(), "MorixDllFreeMap",
                                         [](MorixDllFreeMapFn freeMap) { freeMap(); });
    factory->FreeAll();
    factory->Detach(1);
    CallInEveryModule<MorixSetDllSafeFn>(snapshot.get(), "MorixSetDllSafe",
                                         [](MorixSetDllSafeFn setDllSafe) { setDllSafe(0); });
}

} // namespace RevuvIrez
