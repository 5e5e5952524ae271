#include "FrameworkTeardown.h"

#include "TMorixPtr.h"
#include "util/UniqueHandle.h"

#include <tlhelp32.h> // CreateToolhelp32Snapshot, Module32FirstW

namespace RevuvIrez
{

namespace
{
// Calls the export name in every module of the snapshot, in the snapshot's order, from its first
// module. call receives the export's address.
template <typename Call> void CallInEveryModule(HANDLE snapshot, const char* name, Call call) noexcept
{
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry); // 1064 in the 32-bit headers
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
    {
        if (FARPROC address = GetProcAddress(entry.hModule, name))
            call(address);
    }
}
} // namespace

void TeardownFramework() noexcept
{
    Morix::TMorixPtr<Morix::IMorixComponentFactory, 0> holder;

    // One snapshot serves both walks, so the second visits the same modules in the same order.
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, /* th32ProcessID */ 0));
    Morix::IMorixComponentFactory* factory = holder.Factory();
    if (!snapshot || factory == nullptr)
        return;

    CallInEveryModule(snapshot.get(), "MorixDllFreeMap", [](FARPROC address) {
        reinterpret_cast<MorixDllFreeMapFn>(reinterpret_cast<void*>(address))();
    });
    factory->FreeAll();
    factory->Detach(1);
    CallInEveryModule(snapshot.get(), "MorixSetDllSafe", [](FARPROC address) {
        reinterpret_cast<MorixSetDllSafeFn>(reinterpret_cast<void*>(address))(0);
    });
}

} // namespace RevuvIrez
