// The framework teardown at the end of the installed host's run, seen through the journal of the
// stand-in MorixFact.dll and of the participating modules that the start-up component loads.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

class FrameworkTeardown : public ::testing::Test
{
protected:
    // Lays out a participating module build (MorixPartBoth, MorixPartFreeMap, MorixPartSafe) under name.
    void AddModule(const std::wstring& build, const std::wstring& name)
    {
        CopyFileTo(ExeDir() + L"\\" + build + L".dll", Hall / name);
    }

    // Runs the host with the start-up component loading modules (';'-separated) during its run. Keeps
    // the host's debugger lines and the journal from the unload of the factory library on: the teardown's.
    void Run(const std::wstring& modules, const std::wstring& switches = L"")
    {
        Hall.Options.Environment[L"REVUVIREZ_KICKOFF_LOAD"] = modules;
        Hall.Options.Environment[L"REVUVIREZ_STANDIN"] = switches;
        const InstalledHall::Result result = Hall.Run();
        EXPECT_EQ(0u, result.ExitCode);
        Lines = result.HostLines;
        Journal = result.Journal;
        const auto unloaded = std::find(Journal.begin(), Journal.end(), L"fabrik2 Unloaded");
        EXPECT_NE(Journal.end(), unloaded) << "the run did not reach the teardown";
        // The teardown runs from the factory library's unload up to the logging shutdown, which is last.
        const auto logging = std::find(unloaded, Journal.end(), L"Scribo ReleaseLogObjects");
        TeardownJournal.assign(unloaded == Journal.end() ? unloaded : unloaded + 1, logging);
        EXPECT_TRUE(result.Prompts.empty()) << "the intact hall showed the damaged-files prompt";
    }

    InstalledHall Hall;
    std::vector<std::string> Lines;
    std::vector<std::wstring> Journal;
    std::vector<std::wstring> TeardownJournal;
};

// The modules of lines that end in suffix, in the order of the lines.
std::vector<std::wstring> ModulesCalled(const std::vector<std::wstring>& lines, const std::wstring& suffix)
{
    std::vector<std::wstring> modules;
    for (const std::wstring& line : lines)
    {
        if (line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            modules.push_back(line.substr(0, line.size() - suffix.size()));
    }
    return modules;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the teardown's journal: the factory obtained and attached once, then MorixDllFreeMap in the
// modules freeMap, FreeAll, Detach(1), and MorixSetDllSafe(0) in the modules setSafe, nothing else.
void ExpectTeardown(const std::vector<std::wstring>& teardown, const std::vector<std::wstring>& freeMap,
                    const std::vector<std::wstring>& setSafe)
{
    const std::vector<std::wstring>& obtained = TeardownObtained();
    const std::vector<std::wstring>& shutDown = TeardownShutDown();
    ASSERT_EQ(obtained.size() + freeMap.size() + shutDown.size() + setSafe.size(), teardown.size());

    auto at = teardown.begin();
    EXPECT_EQ(obtained, std::vector<std::wstring>(at, at + obtained.size()));
    at += obtained.size();
    const std::vector<std::wstring> firstWalk(at, at + freeMap.size());
    EXPECT_EQ(Sorted(freeMap), Sorted(ModulesCalled(firstWalk, L" MorixDllFreeMap")));
    at += freeMap.size();
    EXPECT_EQ(shutDown, std::vector<std::wstring>(at, at + shutDown.size()));
    at += shutDown.size();
    const std::vector<std::wstring> secondWalk(at, teardown.end());
    EXPECT_EQ(Sorted(setSafe), Sorted(ModulesCalled(secondWalk, L" MorixSetDllSafe 0")));

    // Both walks go over the one snapshot: the modules that export both functions come in the same order.
    std::vector<std::wstring> firstOrder = ModulesCalled(firstWalk, L" MorixDllFreeMap");
    std::vector<std::wstring> secondOrder = ModulesCalled(secondWalk, L" MorixSetDllSafe 0");
    const auto exportsBoth = [&](const std::vector<std::wstring>& order) {
        std::vector<std::wstring> both;
        for (const std::wstring& name : order)
        {
            if (std::find(freeMap.begin(), freeMap.end(), name) != freeMap.end() &&
                std::find(setSafe.begin(), setSafe.end(), name) != setSafe.end())
                both.push_back(name);
        }
        return both;
    };
    EXPECT_EQ(exportsBoth(firstOrder), exportsBoth(secondOrder));
}

TEST_F(FrameworkTeardown, CallsEveryParticipatingModuleAroundTheFactoryInTheFixedOrder)
{
    AddModule(L"MorixPartBoth", L"PartA.dll");
    AddModule(L"MorixPartBoth", L"PartB.dll");
    AddModule(L"MorixPartBoth", L"PartC.dll");
    AddModule(L"MorixPartFreeMap", L"PartFreeMap.dll");
    AddModule(L"MorixPartSafe", L"PartSafe.dll");
    // MorixFact.dll is not loaded by the component: the host locates it through the hall's Morix.ini.
    Run(L"PartA.dll;PartFreeMap.dll;PartB.dll;PartSafe.dll;PartC.dll");

    for (const wchar_t* name : {L"PartA", L"PartFreeMap", L"PartB", L"PartSafe", L"PartC"})
        EXPECT_TRUE(Contains(Journal, L"Kickoff Loaded " + std::wstring(name) + L".dll ok")) << Narrow(name);
    ExpectTeardown(TeardownJournal, {L"MorixFact", L"PartA", L"PartB", L"PartC", L"PartFreeMap"},
                   {L"MorixFact", L"PartA", L"PartB", L"PartC", L"PartSafe"});
    EXPECT_EQ(HostStartLines(), Lines);
}

TEST_F(FrameworkTeardown, TakesTheLibraryTheComponentsLoadedWithoutLocatingIt)
{
    // Were Morix.ini read, the teardown would work on the copy named MorixOther.dll.
    CopyFileTo(Hall / L"MorixFact.dll", Hall / L"MorixOther.dll");
    WriteText(Hall / L"Morix.ini", "[361]\r\nDLL=MorixOther.dll\r\nNotUseDefaultDllPath=1\r\n");
    AddModule(L"MorixPartBoth", L"PartA.dll");
    Run(L"MorixFact.dll;PartA.dll");

    EXPECT_TRUE(Contains(Journal, L"Kickoff Loaded MorixFact.dll ok"));
    ExpectTeardown(TeardownJournal, {L"MorixFact", L"PartA"}, {L"MorixFact", L"PartA"});
    EXPECT_EQ(HostStartLines(), Lines);
}

TEST_F(FrameworkTeardown, ReportsEachFailureToObtainTheFactoryAndCallsNoModule)
{
    struct Case
    {
        const char* Name;
        const wchar_t* Library;  // the build laid out as MorixFact.dll; null for none
        const char* MorixIni;    // null for the hall's own
        const wchar_t* Switches; // the stand-ins' failure switches
        std::vector<std::string> Errors;
        std::vector<std::wstring> Teardown;
    } cases[] = {
        {"MorixFact.dll missing", nullptr, nullptr, L"", {LoadMorixFactFailedLine()}, {}},
        {"Morix.ini redirects to itself",
         L"MorixFact.dll",
         "[Redirect]\r\nPath={HALL}\\Morix.ini\r\n",
         L"",
         {LoadMorixFactFailedLine()},
         {}},
        {"no CreateComponent export",
         L"MorixFact_no_createcomponent.dll",
         nullptr,
         L"",
         {"[Morix_Error] Can't find CreateComponent().\n",
          "[Morix_Error] Create ComponentFactory in MorixFact.dll Fail\n"},
         {}},
        {"CreateComponent returns null",
         L"MorixFact.dll",
         nullptr,
         L"CreateComponent=null",
         {"[Morix_Error] CreateComponent(ComponentId=361) return null.\n",
          "[Morix_Error] Create ComponentFactory in MorixFact.dll Fail\n"},
         {TeardownObtained()[0]}},
        {"MakeComponent returns null",
         L"MorixFact.dll",
         nullptr,
         L"MakeComponent=null",
         {},
         {TeardownObtained()[0], TeardownObtained()[1]}},
    };
    AddModule(L"MorixPartBoth", L"PartA.dll"); // loaded, and never called
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        DeleteIfPresent(Hall / L"MorixFact.dll");
        if (c.Library != nullptr)
            CopyFileTo(ExeDir() + L"\\" + c.Library, Hall / L"MorixFact.dll");
        CopyFileTo(StagedHallDir() + L"\\Morix.ini", Hall / L"Morix.ini");
        if (c.MorixIni != nullptr)
        {
            std::string text = c.MorixIni;
            text.replace(text.find("{HALL}"), 6, Narrow(Hall.Dir()));
            WriteText(Hall / L"Morix.ini", text);
        }
        Run(L"PartA.dll", c.Switches);

        std::vector<std::string> expected = HostStartLines();
        expected.insert(expected.end(), c.Errors.begin(), c.Errors.end());
        EXPECT_EQ(expected, Lines);
        EXPECT_EQ(c.Teardown, TeardownJournal);
    }
}

} // namespace
