#include "InstalledHall.h"

#include "Journal.h"
#include "SealedHallFiles.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace TestHarness
{

std::wstring StagedHallDir()
{
    const std::wstring exeDir = ExeDir();
    return exeDir.substr(0, exeDir.rfind(L'\\')) + L"\\hall";
}

const wchar_t DamagedFilesCaption[] = L"Zelto游戏大厅文件破损";

InstalledHall::InstalledHall() : HallDir(Temp.Path())
{
    Prepare();
}

InstalledHall::InstalledHall(size_t dirLength) : HallDir(FolderOfLength(Temp.Path(), dirLength))
{
    Prepare();
}

InstalledHall::InstalledHall(InPlace hall) : HallDir(std::move(hall.Dir))
{
    ResealBeforeRun = false;
    PrepareRuns();
}

void InstalledHall::Prepare()
{
    CopyTree(StagedHallDir(), HallDir);
    PrepareRuns();
}

void InstalledHall::PrepareRuns()
{
    MakeDirs(AppData());
    Options.Environment[L"REVUVIREZ_JOURNAL"] = JournalPath();
    Options.Environment[L"REVUVIREZ_KICKOFF_AUTOCLOSE"] = L"50";
    Options.Environment[L"AppData"] = AppData();
}

void InstalledHall::Reseal()
{
    std::wstring files;
    const std::wstring listed = REVUVIREZ_SEALED_HALL_FILES;
    size_t start = 0;
    while (start < listed.size())
    {
        size_t end = listed.find(L' ', start);
        if (end == std::wstring::npos)
            end = listed.size();
        std::wstring native = listed.substr(start, end - start);
        start = end + 1;
        std::replace(native.begin(), native.end(), L'/', L'\\');
        if (FileExists(*this / native))
            files += L" " + native;
    }
    ProcessOptions options;
    // The staged hall's list and no other file, as before any test changed the hall: a test that has
    // Morix.ini name another framework library, or removes a listed one, gets a manifest without it.
    options.Arguments =
        L"create --dir \"" + Dir() + L"\" --tag RevuvIrez --allow-unsealed-host-library" + files;
    // Under the key the host reads, the build's: the tool would take a key of the test's shell first.
    options.Environment.emplace(L"REVUVIREZ_MANIFEST_KEY", L"");
    EXPECT_EQ(0u, RunToEnd(*this / L"RevuvIrezSeal.exe", options)) << "sealing " << Narrow(Dir());
}

InstalledHall::Result InstalledHall::Run(DWORD timeoutMs)
{
    if (ResealBeforeRun)
        Reseal();
    DeleteIfPresent(JournalPath());
    Result result;
    {
        BoxAnswerer answerer(DamagedFilesCaption, PromptAnswer);
        result.ExitCode = RunToEnd(Host(), Options, &result.ProcessId, timeoutMs);
        result.Prompts = answerer.Boxes();
    }
    Capture.Sync();
    result.AllLines = Capture.Lines(result.ProcessId);
    for (const std::string& line : result.AllLines)
    {
        if (line.rfind("Kickoff:", 0) != 0)
            result.HostLines.push_back(line);
    }
    result.Journal = ReadJournal(JournalPath());
    return result;
}

std::unique_ptr<Process> InstalledHall::Start(DWORD autoCloseMs)
{
    DeleteIfPresent(JournalPath());
    Options.Environment[L"REVUVIREZ_KICKOFF_AUTOCLOSE"] = std::to_wstring(autoCloseMs);
    auto host = std::make_unique<Process>(Host(), Options);
    EXPECT_TRUE(host->Started());
    EXPECT_TRUE(WaitForJournal(JournalPath(), [](const std::vector<std::wstring>& journal) {
        return Contains(journal, L"Kickoff WindowShown");
    })) << "the start-up component's window did not show";
    // The monitor was started before the component, and its worker arms within moments of that.
    Sleep(200);
    return host;
}

void CloseKickoffWindow(Process& host, DWORD timeoutMs)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"RevuvIrezKickoffWindow", nullptr)) != nullptr)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == host.Id())
            break;
    }
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0)) << "error " << GetLastError();
    ASSERT_TRUE(host.Wait(timeoutMs)) << "the host did not stop";
    EXPECT_EQ(0u, host.ExitCode());
}

std::vector<std::string> TrustLogMessages(const InstalledHall& hall, std::wstring path)
{
    return TrustLogMessages(path.empty() ? hall.TrustLogPath() : path, hall.Host());
}

} // namespace TestHarness
