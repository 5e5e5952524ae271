// The framework teardown run inside the test process, whose module snapshot the test can take itself.
#include "framework/FrameworkTeardown.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// The base names (without ".dll") of this process's modules among names, in the order of a fresh
// module snapshot.
std::vector<std::wstring> InSnapshotOrder(const std::vector<std::wstring>& names)
{
    std::vector<std::wstring> order;
    for (const MODULEENTRY32W& entry : ModuleSnapshot())
    {
        for (const std::wstring& name : names)
        {
            if (_wcsicmp(entry.szModule, (name + L".dll").c_str()) == 0)
                order.push_back(name);
        }
    }
    return order;
}

TEST(TeardownFramework, WalksTheModulesTwiceInTheOrderOfOneSnapshot)
{
    TempDir dir;
    const std::wstring journal = dir / L"journal.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_JOURNAL", journal.c_str()));
    (void)SetEnvironmentVariableW(L"REVUVIREZ_STANDIN", nullptr); // fails when it is not set: as good

    // Loaded in an order that is neither alphabetical nor its reverse; the libraries stay loaded.
    for (const wchar_t* name : {L"PartC.dll", L"PartA.dll", L"PartB.dll"})
    {
        CopyFileTo(ExeDir() + L"\\MorixPartBoth.dll", dir / name);
        ASSERT_NE(nullptr, LoadLibraryW((dir / name).c_str())) << Narrow(name);
    }
    ASSERT_NE(nullptr, LoadLibraryW((ExeDir() + L"\\MorixFact.dll").c_str()));

    RevuvIrez::TeardownFramework();

    const std::vector<std::wstring> order = InSnapshotOrder({L"PartA", L"PartB", L"PartC", L"MorixFact"});
    ASSERT_EQ(4u, order.size());
    std::vector<std::wstring> expected = {L"MorixFact CreateComponent 361 0",
                                          L"MorixFact MakeComponent 361 0", L"MorixFact Attach 1"};
    for (const std::wstring& name : order)
        expected.push_back(name + L" MorixDllFreeMap");
    expected.push_back(L"MorixFact FreeAll");
    expected.push_back(L"MorixFact Detach 1");
    for (const std::wstring& name : order)
        expected.push_back(name + L" MorixSetDllSafe 0");
    EXPECT_EQ(expected, ReadJournal(journal));
}

} // namespace
