// The installed hall of the end-to-end tests: a copy of the build's installed hall in a temporary
// folder, its host run or started, and what the run showed and wrote.
#pragma once

#include "BoxAnswerer.h"
#include "DebugCapture.h"
#include "Files.h"
#include "Processes.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace TestHarness
{

// The hall that the build installs for the end-to-end tests ("cmake --install" into build/hall).
std::wstring StagedHallDir();

// The caption of the host's damaged-files prompt.
extern const wchar_t DamagedFilesCaption[];

// A copy of the installed hall (StagedHallDir) in a temporary folder, run with a journal for the
// stand-ins, a start-up component that closes itself, and AppData inside the temporary folder.
// It holds a DebugCapture for its whole life, so end-to-end tests run one after another.
// Each Run first seals the hall as it then lies (see ResealBeforeRun) and answers any damaged-files
// prompt with PromptAnswer, so that a test never hangs on a box and sees each prompt in the result.
class InstalledHall
{
public:
    InstalledHall();
    // The hall in folders nested below the temporary folder so that its path has dirLength characters
    // (for tests of long paths); the journal and AppData stay at the temporary folder's top.
    explicit InstalledHall(size_t dirLength);
    // A hall that lies in a folder of its own, such as one that an installer put there.
    struct InPlace
    {
        std::wstring Dir;
    };
    // Runs the hall in hall.Dir as it is: nothing is copied, and Run seals nothing first (ResealBeforeRun
    // is off). The journal and AppData are in a temporary folder, as for a copy.
    explicit InstalledHall(InPlace hall);

    // The hall's folder, without a trailing backslash.
    const std::wstring& Dir() const { return HallDir; }
    // Dir() + "\" + relative.
    std::wstring operator/(const std::wstring& relative) const { return HallDir + L"\\" + relative; }
    // The host program.
    std::wstring Host() const { return *this / L"RevuvIrezHall.exe"; }
    // The stand-ins' journal of the hall's runs.
    std::wstring JournalPath() const { return Temp / L"journal.txt"; }
    // What %AppData% is for the hall's processes.
    std::wstring AppData() const { return Temp / L"AppData"; }
    // The trust log's folder below AppData(), which the host never creates.
    std::wstring TrustLogDir() const { return AppData() + L"\\Brannick\\RevuvIrez"; }
    // The trust log below AppData().
    std::wstring TrustLogPath() const { return TrustLogDir() + L"\\FileTrust.log"; }

    // What one Run showed and wrote.
    struct Result
    {
        DWORD ExitCode = 0;
        DWORD ProcessId = 0;
        // The host's debugger lines, without the stand-ins' "Kickoff:" ones.
        std::vector<std::string> HostLines;
        std::vector<std::string> AllLines;     // every debugger line of the process
        std::vector<std::wstring> Journal;     // the stand-ins' journal, read after the run
        std::vector<BoxAnswerer::Box> Prompts; // the damaged-files prompts the run showed
    };
    // Starts the host with Options, waits for its end and collects what it did. The journal is emptied first.
    Result Run(DWORD timeoutMs = 60000);
    // Starts the host with Options (no reseal, no prompt answered) and a start-up component that stays
    // open for autoCloseMs, until CloseKickoffWindow, and waits until its window shows. The journal is
    // emptied first.
    std::unique_ptr<Process> Start(DWORD autoCloseMs);

    // Seals the installed hall's listed files that exist, as they now are, into its RevuvIrezSeal.dat.
    void Reseal();
    // Whether Run seals the hall first (on by default: a test that swaps a stand-in for a variant
    // still runs an intact hall). Off for tests that damage a listed file on purpose.
    bool ResealBeforeRun = true;
    // The answer to damaged-files prompts during Run: IDCANCEL or IDOK.
    int PromptAnswer = IDCANCEL;

    // Options of the next Run: arguments and environment (REVUVIREZ_JOURNAL, REVUVIREZ_KICKOFF_AUTOCLOSE=50
    // and AppData are set; change or remove them as a test needs).
    ProcessOptions Options;
    // The debugger output of the hall's runs.
    DebugCapture Capture;

private:
    void Prepare();
    void PrepareRuns();

    TempDir Temp;
    std::wstring HallDir;
};

// Closes the stand-in start-up component's window in the host process, which ends the hall's run, and
// waits for a clean end (exit code 0).
void CloseKickoffWindow(Process& host, DWORD timeoutMs = 20000);

// The trust log's messages (path, or the hall's trust log), written by the hall's host.
std::vector<std::string> TrustLogMessages(const InstalledHall& hall, std::wstring path = L"");

} // namespace TestHarness
