/*
 * Walks a chain in which each step needs the pointer from the one before: library, root factory,
 * component factory, attach. A null ends the walk early, and the members not yet reached keep
 * their null defaults.
 */
#include "TMorixPtr.h"

#include "ComponentLibraryLocator.h"
#include "util/ModuleExport.h"
#include "util/TextFormat.h"

namespace RevuvIrez
{

IMorixRootFactory* BindComponentFactory(HMODULE module) noexcept
{
    const auto createComponent = GetModuleExport<CreateComponentFn>(module, "CreateComponent");
    if (createComponent == nullptr)
    {
        DebugPrint(L"[Morix_Error] Can't find CreateComponent().\n");
        return nullptr;
    }
    IMorixRootFactory* root = createComponent(ComponentFactoryId, 0);
    if (root == nullptr)
        DebugPrint(L"[Morix_Error] CreateComponent(ComponentId=%u) return null.\n", ComponentFactoryId);
    return root;
}

} // namespace RevuvIrez

namespace Morix
{

template <typename Interface, int Kind> TMorixPtr<Interface, Kind>::TMorixPtr() noexcept
{
    HMODULE library = RevuvIrez::LocateFactoryLibrary();
    if (library == nullptr)
    {
        RevuvIrez::DebugPrint(L"[Morix_Error] Load MorixFact.dll Fail.\n");
        return;
    }
    Root = RevuvIrez::BindComponentFactory(library);
    // BindComponentFactory has already printed the cause, so this failure leaves two lines in the
    // output.
    if (Root == nullptr)
    {
        RevuvIrez::DebugPrint(L"[Morix_Error] Create ComponentFactory in MorixFact.dll Fail\n");
        return;
    }
    // A null factory is not reported: the teardown then simply has nothing to shut down.
    Factory = Root->MakeComponent(ComponentFactoryId, 0);
    if (Factory != nullptr)
        Factory->Attach(1);
}

// The constructor's body is visible in this file alone, so another Interface or Kind would not
// link without its own instantiation here.
template class TMorixPtr<IMorixComponentFactory, 0>;

} // namespace Morix
