#include "ExpectedRun.h"

namespace TestHarness
{

const std::vector<std::string>& HostStartLines()
{
    static const std::vector<std::string> lines = {
        "ZeltoHall timestamp WinMain",
        "OS is Win7 Set AppUserModeId RevuvIrezHall.exe",
        "Morix Initialize!",
    };
    return lines;
}

const std::string& LoadMorixFactFailedLine()
{
    static const std::string line = "[Morix_Error] Load MorixFact.dll Fail.\n";
    return line;
}

const std::vector<std::wstring>& TeardownObtained()
{
    static const std::vector<std::wstring> journal = {
        L"MorixFact CreateComponent 361 0",
        L"MorixFact MakeComponent 361 0",
        L"MorixFact Attach 1",
    };
    return journal;
}

const std::vector<std::wstring>& TeardownShutDown()
{
    static const std::vector<std::wstring> journal = {
        L"MorixFact FreeAll",
        L"MorixFact Detach 1",
    };
    return journal;
}

const std::vector<std::wstring>& MorixFactTeardown()
{
    static const std::vector<std::wstring> journal = [] {
        std::vector<std::wstring> entries = TeardownObtained();
        entries.push_back(L"MorixFact MorixDllFreeMap");
        entries.insert(entries.end(), TeardownShutDown().begin(), TeardownShutDown().end());
        entries.push_back(L"MorixFact MorixSetDllSafe 0");
        return entries;
    }();
    return journal;
}

} // namespace TestHarness
