// The loaded modules as the loader lists them, against the platform's own answers: a module snapshot's
// order and GetModuleHandleW's lookups, in the test process itself.
#include "util/LoadedModules.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

std::vector<HMODULE> SnapshotModules()
{
    std::vector<HMODULE> modules;
    for (const MODULEENTRY32W& entry : ModuleSnapshot())
        modules.push_back(entry.hModule);
    return modules;
}

TEST(LoadedModules, ListsWhatAModuleSnapshotListsInItsOrder)
{
    // A library loaded from a folder of its own, late, so that the order has something to show.
    TempDir dir;
    CopyFileTo(ExeDir() + L"\\MorixPartBoth.dll", dir / L"LateModule.dll");
    ASSERT_NE(nullptr, LoadLibraryW((dir / L"LateModule.dll").c_str()));

    const std::vector<HMODULE> modules = RevuvIrez::LoadedModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(GetModuleHandleW(nullptr), modules.front());
    EXPECT_EQ(SnapshotModules(), modules);
}

TEST(LoadedModules, FindsByFileNameAsGetModuleHandleWDoes)
{
    TempDir dir;
    CopyFileTo(ExeDir() + L"\\MorixPartBoth.dll", dir / L"FoundByName.dll");
    const HMODULE loaded = LoadLibraryW((dir / L"FoundByName.dll").c_str());
    ASSERT_NE(nullptr, loaded);

    for (const wchar_t* name : {L"kernel32.dll", L"KERNEL32.DLL", L"ntdll.dll", L"FoundByName.dll",
                                L"foundbyname.DLL", L"NotLoadedAnywhere.dll"})
    {
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(GetModuleHandleW(name), RevuvIrez::FindLoadedModule(name));
    }
    EXPECT_EQ(loaded, RevuvIrez::FindLoadedModule(L"FoundByName.dll"));
    EXPECT_EQ(nullptr, RevuvIrez::FindLoadedModule(L"NotLoadedAnywhere.dll"));
    EXPECT_EQ(nullptr, RevuvIrez::FindLoadedModule(L""));
    EXPECT_EQ(nullptr, RevuvIrez::FindLoadedModule(nullptr));
}

} // namespace
