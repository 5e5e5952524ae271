// What the tests share: temporary folders, files, child processes with their own environment, the
// debugger output of any process in the Wine prefix, and answering message boxes from another thread.
#pragma once

#include "tools/debugview/DebugOutputReader.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestHarness
{

// The directory of the running test program, without a trailing backslash.
std::wstring ExeDir();

// The hall that the build installs for the end-to-end tests ("cmake --install" into build/hall).
std::wstring StagedHallDir();

// A fresh folder below %TEMP%, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's full path, without a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    // Path() + "\" + relative.
    std::wstring operator/(const std::wstring& relative) const { return m_path + L"\\" + relative; }

private:
    std::wstring m_path;
};

// Creates every missing folder of a directory path.
void MakeDirs(const std::wstring& dir);
// Removes a folder and everything in it.
void RemoveTree(const std::wstring& dir);
// Copies one file, creating the destination's folders; fails the test when it cannot.
void CopyFileTo(const std::wstring& from, const std::wstring& to);
// Copies a folder tree.
void CopyTree(const std::wstring& from, const std::wstring& to);
// Whole-file reads and writes, creating the folders of the path on write.
std::vector<unsigned char> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::wstring& path, const std::string& text);
std::string ReadText(const std::wstring& path);
bool FileExists(const std::wstring& path);

// Changes one byte in the middle of a PE file's ".text" section.
void DamageCode(const std::wstring& path);
// Changes only the entry point a PE file's optional header declares.
void ChangeEntryPoint(const std::wstring& path);

// UTF-8 and UTF-16 conversions.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& text);

// The journal of the stand-in components: one entry per line, in the order they were written.
std::vector<std::wstring> ReadJournal(const std::wstring& path);

// A child process started with extra environment variables (an empty value removes a variable).
struct ProcessOptions
{
    std::wstring Arguments;      // appended to the quoted program path with one blank
    bool RawCommandLine = false; // Arguments is the whole command line
    std::map<std::wstring, std::wstring> Environment;
    std::wstring WorkingDir;
};

class Process
{
public:
    Process(const std::wstring& program, const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_info.hProcess != nullptr; }
    DWORD Id() const { return m_info.dwProcessId; }
    HANDLE Handle() const { return m_info.hProcess; }
    // Waits for the end; false on time-out.
    bool Wait(DWORD timeoutMs);
    // The exit code, or STILL_ACTIVE.
    DWORD ExitCode() const;
    void Kill();

private:
    PROCESS_INFORMATION m_info = {};
};

// Starts a program, waits for it (failing the test on time-out, after killing it) and gives its exit code.
DWORD RunToEnd(const std::wstring& program, const ProcessOptions& options, DWORD* processId = nullptr,
               DWORD timeoutMs = 60000);

// Lines sent with OutputDebugString by any process of the prefix while the capture lives.
//
// The DBWIN buffer and events are shared by the whole prefix and allow one reader at a time, so a
// capture holds the reader's named mutex for its whole life: tests that capture run one after another,
// also across test programs that ctest starts in parallel, and after the hall demo. Tests that start the host
// take one too, which also keeps their windows, message boxes and leftover processes apart.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Waits until every line sent before this call has been read.
    void Sync();
    // The lines of one process, in order (non-ASCII characters arrive as '?').
    std::vector<std::string> Lines(DWORD processId);
    // Forgets what was read so far.
    void Clear();

private:
    RevuvIrez::DebugOutputReader m_reader;
};

// Answers message boxes (dialog class #32770) of a given caption from a thread of its own.
class BoxAnswerer
{
public:
    // answer is IDOK or IDCANCEL; each box that appears is recorded, then answered.
    BoxAnswerer(std::wstring caption, int answer);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    struct Box
    {
        std::wstring Caption;
        std::wstring Body;
        DWORD ProcessId = 0;
    };
    // The boxes answered so far.
    std::vector<Box> Boxes();

private:
    void Loop();

    std::wstring m_caption;
    int m_answer;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::thread m_thread;
};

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

    // The hall's folder, without a trailing backslash.
    const std::wstring& Dir() const { return m_hallDir; }
    std::wstring operator/(const std::wstring& relative) const { return m_hallDir + L"\\" + relative; }
    std::wstring Host() const { return *this / L"RevuvIrezHall.exe"; }
    std::wstring JournalPath() const { return m_dir / L"journal.txt"; }
    // What %AppData% is for the hall's processes.
    std::wstring AppData() const { return m_dir / L"AppData"; }
    // The trust log below AppData().
    std::wstring TrustLogPath() const { return AppData() + L"\\Brannick\\RevuvIrez\\FileTrust.log"; }

    struct Result
    {
        DWORD ExitCode = 0;
        DWORD ProcessId = 0;
        std::vector<std::string>
            HostLines; // the host's debugger lines, without the stand-ins' "Kickoff:" ones
        std::vector<std::string> AllLines;     // every debugger line of the process
        std::vector<std::wstring> Journal;     // the stand-ins' journal, read after the run
        std::vector<BoxAnswerer::Box> Prompts; // the damaged-files prompts the run showed
    };
    // Starts the host with Options, waits for its end and collects what it did. The journal is emptied first.
    Result Run(DWORD timeoutMs = 60000);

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
    DebugCapture Capture;

private:
    void Prepare();

    TempDir m_dir;
    std::wstring m_hallDir;
};

// Closes the stand-in start-up component's window in the host process, which ends the hall's run, and
// waits for a clean end (exit code 0).
void CloseKickoffWindow(Process& host, DWORD timeoutMs = 20000);

// The trust log's messages (path, or the hall's trust log), each line's "<executable> <time> " head
// and CR LF end checked.
std::vector<std::string> TrustLogMessages(const InstalledHall& hall, std::wstring path = L"");

} // namespace TestHarness
