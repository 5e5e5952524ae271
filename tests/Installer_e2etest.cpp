// The hall as a user gets it, through the build's installer: installed silently, run, damaged, installed
// again (a repair), upgraded by an installer of another version, and uninstalled. Each installer and the
// uninstaller run as real processes, started with CreateProcessW and a command line passed as written,
// as a user's shell or a deployment tool starts them.
#include "TestHarness.h"

#include <windows.h>
#include <objbase.h> // CoInitializeEx, CoCreateInstance
#include <shlobj.h>  // SHGetFolderPathW, IShellLinkW

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

constexpr wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RevuvIrez";
constexpr wchar_t UninstallKeys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t ProductName[] = L"RevuvIrez Hall";

// The build folder: the test programs lie in its bin folder.
std::wstring BuildDir()
{
    const std::wstring exeDir = ExeDir();
    return exeDir.substr(0, exeDir.rfind(L'\\'));
}
std::wstring HallInstaller()
{
    return BuildDir() + L"\\" REVUVIREZ_INSTALLER_NAME;
}
std::wstring UpgradeInstaller()
{
    return BuildDir() + L"\\installer-upgrade\\" REVUVIREZ_UPGRADE_INSTALLER_NAME;
}
// The tree that the installer was made from, as "cmake --install" laid it out.
std::wstring InstallTree()
{
    return BuildDir() + L"\\installer\\hall";
}

// Runs a program with arguments as written (after its quoted path) inside a job, and waits until every
// process of the job has ended: the uninstaller hands its work to a copy of itself in %TEMP% and returns
// at once. whileRunning, when given, is called with the job every 20 ms until then. Gives the program's
// own exit code, or -1 when it could not be started.
DWORD RunAllToEnd(const std::wstring& program, const std::wstring& arguments,
                  const std::function<void(HANDLE job)>& whileRunning = {}, DWORD timeoutMs = 120000)
{
    RevuvIrez::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    EXPECT_TRUE(job) << "error " << GetLastError();
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    if (!job || !CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_SUSPENDED, nullptr, nullptr, &startup, &started))
    {
        ADD_FAILURE() << "cannot start " << Narrow(program) << ": error " << GetLastError();
        return static_cast<DWORD>(-1);
    }
    RevuvIrez::UniqueHandle process(started.hProcess);
    RevuvIrez::UniqueHandle thread(started.hThread);
    EXPECT_TRUE(AssignProcessToJobObject(job.get(), process.get())) << "error " << GetLastError();
    ResumeThread(thread.get());
    const bool allEnded = WaitUntil(
        [&] {
            if (whileRunning)
                whileRunning(job.get());
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
            return QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting,
                                             sizeof(accounting), nullptr) &&
                   accounting.ActiveProcesses == 0;
        },
        timeoutMs);
    if (!allEnded)
    {
        ADD_FAILURE() << "processes of " << Narrow(commandLine) << " still run";
        TerminateJobObject(job.get(), 99);
        (void)WaitForSingleObject(process.get(), 10000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

// Goes through the pages of an installer or uninstaller of the job as a user who agrees to everything:
// presses the button of id 1 (Next, Uninstall, Close, Finish) in its window once it is enabled, and Yes in
// each message box, whose text it keeps.
class AgreeingUser
{
public:
    void operator()(HANDLE job)
    {
        Job = job;
        EnumWindows(&AgreeingUser::Visit, reinterpret_cast<LPARAM>(this));
    }
    // The message boxes' texts, in order.
    std::vector<std::wstring> Questions;

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM self)
    {
        reinterpret_cast<AgreeingUser*>(self)->Answer(window);
        return TRUE;
    }
    void Answer(HWND window)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Wine's IsProcessInJob wants PROCESS_QUERY_INFORMATION: with the limited right it fails.
        const RevuvIrez::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
        BOOL inJob = FALSE;
        if (!process || !IsProcessInJob(process.get(), Job, &inJob) || !inJob || !IsWindowVisible(window) ||
            !IsWindowEnabled(window))
            return;
        // A message box's text is its static control of id 0xFFFF.
        const HWND text = GetDlgItem(window, 0xFFFF);
        const HWND yes = GetDlgItem(window, IDYES);
        if (text != nullptr && yes != nullptr)
        {
            if (window == LastBox)
                return;
            LastBox = window;
            wchar_t body[2048] = {};
            GetWindowTextW(text, body, ARRAYSIZE(body));
            Questions.push_back(body);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
            return;
        }
        const HWND next = GetDlgItem(window, 1);
        // One press a second at most: the next page needs a moment to disable its button while it works.
        if (next != nullptr && IsWindowVisible(next) && IsWindowEnabled(next) &&
            GetTickCount() - LastPress > 1000)
        {
            LastPress = GetTickCount();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(next));
        }
    }

    HANDLE Job = nullptr;
    HWND LastBox = nullptr;
    DWORD LastPress = 0;
};

// A value of the hall's Uninstall entry as text (a number in decimal); nothing when there is none.
std::wstring UninstallValue(const wchar_t* name)
{
    union {
        wchar_t Text[1024];
        DWORD Number;
    } value = {};
    DWORD type = 0;
    DWORD bytes = sizeof(value) - sizeof(wchar_t); // room for the terminator
    if (RegGetValueW(HKEY_CURRENT_USER, UninstallKey, name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, &value,
                     &bytes) != ERROR_SUCCESS)
        return std::wstring();
    return type == REG_DWORD ? std::to_wstring(value.Number) : std::wstring(value.Text);
}

// How many entries below the user's Uninstall key are the hall's (by display name).
int HallUninstallEntries()
{
    HKEY keys = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UninstallKeys, 0, KEY_READ, &keys) != ERROR_SUCCESS)
        return 0;
    int count = 0;
    wchar_t name[256];
    for (DWORD index = 0;; ++index)
    {
        DWORD length = ARRAYSIZE(name);
        if (RegEnumKeyExW(keys, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t display[256] = {};
        DWORD bytes = sizeof(display);
        if (RegGetValueW(keys, name, L"DisplayName", RRF_RT_REG_SZ, nullptr, display, &bytes) ==
                ERROR_SUCCESS &&
            std::wstring(display) == ProductName)
            ++count;
    }
    RegCloseKey(keys);
    return count;
}

// The user's Start-menu shortcut to the hall.
std::wstring ShortcutPath()
{
    wchar_t programs[MAX_PATH] = {};
    EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs));
    return std::wstring(programs) + L"\\" + ProductName + L".lnk";
}

// The target and working folder that a shortcut holds, read through the shell's link object.
struct ShortcutTarget
{
    std::wstring Path;
    std::wstring WorkingDir;
};
ShortcutTarget ReadShortcut(const std::wstring& path)
{
    ShortcutTarget target;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    {
        ADD_FAILURE() << "no shell link object";
        return target;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
    {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)))
        {
            // The target as its item list holds it: Wine's GetPath gives the path in the ANSI code page,
            // with '?' for each character outside it.
            wchar_t text[MAX_PATH] = {};
            PIDLIST_ABSOLUTE item = nullptr;
            if (SUCCEEDED(link->GetIDList(&item)) && SHGetPathFromIDListW(item, text))
                target.Path = text;
            CoTaskMemFree(item);
            if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                target.WorkingDir = text;
        }
        else
        {
            ADD_FAILURE() << "cannot load the shortcut " << Narrow(path);
        }
        file->Release();
    }
    link->Release();
    return target;
}

// One string of a file's version resource, in its first translation.
std::wstring VersionString(const std::wstring& path, const wchar_t* name)
{
    DWORD ignored = 0;
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (block.empty() ||
        !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return std::wstring();
    WORD* translation = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &bytes) ||
        bytes < 2 * sizeof(WORD))
        return std::wstring();
    wchar_t query[128] = {};
    _snwprintf_s(query, ARRAYSIZE(query), _TRUNCATE, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0],
                 translation[1], name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &bytes) || value == nullptr)
        return std::wstring();
    return value;
}

// The installed hall's files: the install tree's, and the uninstaller.
FileTree InstalledFiles(const std::wstring& dir, const std::vector<std::wstring>& leftOut)
{
    std::vector<std::wstring> ignored = leftOut;
    ignored.push_back(L"\\Uninstall.exe");
    return SnapshotTree(dir, ignored);
}

// What the user changes in the installed hall: an edited log setting, a game added with its folder, its
// entries in both settings files and a manifest of its own.
struct UserChanges
{
    std::string DebugIni;
    std::string ConfigIni;
    std::string AuxClientData;
};
UserChanges ChangeAsTheUser(const InstalledHall& hall)
{
    UserChanges changes;
    changes.DebugIni =
        ReadText(hall / L"Config\\Original\\RevuvIrezDebug.ini") + "[SwitchLevels]\r\nMine=Error\r\n";
    WriteText(hall / L"Config\\Original\\RevuvIrezDebug.ini", changes.DebugIni);
    changes.ConfigIni = ReadText(hall / L"config.ini") + "ConfPath=My Game\\\\Game.ini\n";
    WriteText(hall / L"config.ini", changes.ConfigIni);
    changes.AuxClientData = "[FileSignCheck]\r\nDisable=0\r\nGameNum=2\r\nGame0=Chess\r\nGame1=My Game\r\n";
    WriteText(hall / L"Config\\Dynamic\\AuxClientData.ini", changes.AuxClientData);
    WriteText(hall / L"My Game\\Game.ini", "[Game]\r\nName=Mine\r\n");
    CopyFileTo(hall / L"Chess\\Chess.dll", hall / L"My Game\\Mine.dll");
    ProcessOptions seal;
    seal.Arguments = L"create --dir \"" + hall / L"My Game" + L"\" --tag \"My Game\" --out \"" +
                     hall / L"My Game\\GameSeal.dat" + L"\" Mine.dll";
    EXPECT_EQ(0u, RunToEnd(hall / L"RevuvIrezSeal.exe", seal)) << "sealing the user's game";
    return changes;
}

void ExpectUserChangesKept(const InstalledHall& hall, const UserChanges& changes, const std::string& step)
{
    EXPECT_EQ(changes.DebugIni, ReadText(hall / L"Config\\Original\\RevuvIrezDebug.ini")) << step;
    EXPECT_EQ(changes.ConfigIni, ReadText(hall / L"config.ini")) << step;
    EXPECT_EQ(changes.AuxClientData, ReadText(hall / L"Config\\Dynamic\\AuxClientData.ini")) << step;
    EXPECT_TRUE(FileExists(hall / L"My Game\\GameSeal.dat")) << step;
    EXPECT_FALSE(FolderEntries(hall / L"Config\\Log").empty()) << step << ": the hall's logs are gone";
}

// The files an installer of the hall writes anew each time, from the install tree.
void ExpectProgramFilesAsBuilt(const InstalledHall& hall, const std::string& step)
{
    const std::vector<std::wstring> userFiles = {L"\\config.ini", L"\\Config\\Dynamic\\AuxClientData.ini",
                                                 L"\\Config\\Original\\RevuvIrezDebug.ini"};
    std::vector<std::wstring> leftOut = userFiles;
    leftOut.push_back(L"\\Config\\Log");
    leftOut.push_back(L"\\My Game");
    ExpectSameFiles(SnapshotTree(InstallTree(), userFiles), InstalledFiles(hall.Dir(), leftOut), step);
    EXPECT_TRUE(FileExists(hall / L"Uninstall.exe")) << step;
}

// verify --hall --strict over the installed hall: its exit code.
DWORD VerifyHall(const InstalledHall& hall)
{
    ProcessOptions verify;
    verify.Arguments = L"verify --hall \"" + hall.Dir() + L"\" --strict";
    verify.StandardOutput = hall.JournalPath() + L".verify.txt";
    return RunToEnd(hall / L"RevuvIrezSeal.exe", verify);
}

void ExpectCleanRun(InstalledHall& hall, const std::string& step)
{
    EXPECT_EQ(0u, VerifyHall(hall)) << step << ": " << ReadText(hall.JournalPath() + L".verify.txt");
    const InstalledHall::Result run = hall.Run();
    EXPECT_EQ(0u, run.ExitCode) << step;
    EXPECT_TRUE(run.Prompts.empty()) << step;
    EXPECT_TRUE(Contains(run.Journal, L"Kickoff Run []")) << step << ": the start-up component did not run";
    EXPECT_FALSE(FileExists(hall.TrustLogPath())) << step;
}

class Installer : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }

    // A folder with blanks, Chinese and Cyrillic in its name.
    TempDir Temp;
    const std::wstring HallDir = Temp / L"Revuv Hall 游戏大厅 Игровой зал";
};

TEST_F(Installer, InstallRunDamageRepairUpgradeAndUninstall)
{
    ASSERT_TRUE(FileExists(HallInstaller())) << Narrow(HallInstaller());
    ASSERT_TRUE(FileExists(UpgradeInstaller())) << Narrow(UpgradeInstaller());

    // /D= comes last and unquoted, blanks and all.
    ASSERT_EQ(0u, RunAllToEnd(HallInstaller(), L"/S /D=" + HallDir));
    InstalledHall hall(InstalledHall::InPlace{HallDir});
    ExpectSameFiles(SnapshotTree(InstallTree()), InstalledFiles(HallDir, {}), "installed");
    EXPECT_EQ(1, HallUninstallEntries());
    EXPECT_EQ(REVUVIREZ_VERSION, UninstallValue(L"DisplayVersion"));
    EXPECT_EQ(L"Brannick", UninstallValue(L"Publisher"));
    EXPECT_EQ(L"\"" + HallDir + L"\\Uninstall.exe\"", UninstallValue(L"UninstallString"));
    EXPECT_EQ(HallDir, UninstallValue(L"InstallLocation"));
    EXPECT_LT(1000, std::stoi(L"0" + UninstallValue(L"EstimatedSize"))) << "the size in KB";
    const ShortcutTarget shortcut = ReadShortcut(ShortcutPath());
    EXPECT_EQ(hall.Host(), shortcut.Path);
    EXPECT_EQ(HallDir, shortcut.WorkingDir);

    MakeDirs(hall.TrustLogDir()); // so that a damaged file would leave a line in the trust log
    ExpectCleanRun(hall, "installed");
    const UserChanges changes = ChangeAsTheUser(hall);
    ExpectCleanRun(hall, "with the user's game");

    DamageCode(hall / L"Common\\Scribo.dll");
    DeleteIfPresent(hall / L"Kickoff.dll");
    EXPECT_NE(0u, VerifyHall(hall));
    const InstalledHall::Result damaged = hall.Run();
    ASSERT_EQ(1u, damaged.Prompts.size());
    EXPECT_EQ(DamagedFilesCaption, damaged.Prompts[0].Caption);
    DeleteIfPresent(hall.TrustLogPath());

    {
        // A program file in use cannot be written: the installer must say it failed, not leave it as it is.
        const RevuvIrez::UniqueHandle held(CreateFileW((hall / L"Common\\Scribo.dll").c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(2u, RunAllToEnd(HallInstaller(), L"/S /D=" + HallDir)) << "installing over a file in use";
    }
    ASSERT_EQ(0u, RunAllToEnd(HallInstaller(), L"/S /D=" + HallDir)) << "installing again";
    ExpectProgramFilesAsBuilt(hall, "repaired");
    ExpectUserChangesKept(hall, changes, "repaired");
    ExpectCleanRun(hall, "repaired");

    // The other version finds the installed hall's folder by itself.
    ASSERT_EQ(0u, RunAllToEnd(UpgradeInstaller(), L"/S")) << "upgrading";
    EXPECT_EQ(1, HallUninstallEntries());
    EXPECT_EQ(REVUVIREZ_UPGRADE_VERSION, UninstallValue(L"DisplayVersion"));
    ExpectProgramFilesAsBuilt(hall, "upgraded");
    ExpectUserChangesKept(hall, changes, "upgraded");
    ExpectCleanRun(hall, "upgraded");

    {
        // A file in use stays, and so does the hall's entry, with the uninstaller, for another try. The
        // uninstaller's own exit code comes only from a run in place (_?=): a plain run returns 0 once it
        // has handed over to its copy in %TEMP%.
        const RevuvIrez::UniqueHandle held(CreateFileW((hall / L"fabrik2.dll").c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(2u, RunAllToEnd(hall / L"Uninstall.exe", L"/S _?=" + HallDir))
            << "uninstalling with a file in use";
        EXPECT_EQ(1, HallUninstallEntries());
        EXPECT_TRUE(FileExists(hall / L"Uninstall.exe"));
        EXPECT_TRUE(FileExists(ShortcutPath()));
        EXPECT_TRUE(FileExists(hall / L"Config\\Original\\RevuvIrezDebug.ini"))
            << "the user's settings are gone";
    }
    // The silent uninstall keeps the user's game, and only that.
    const FileTree game = SnapshotTree(hall / L"My Game");
    ASSERT_EQ(0u, RunAllToEnd(hall / L"Uninstall.exe", L"/S")) << "uninstalling";
    EXPECT_EQ(std::vector<std::wstring>{L"My Game"}, FolderEntries(HallDir));
    ExpectSameFiles(game, SnapshotTree(hall / L"My Game"), "uninstalled");
    EXPECT_EQ(0, HallUninstallEntries());
    EXPECT_FALSE(FileExists(ShortcutPath()));
}

// Through the pages, as a user who agrees to everything: the finish page starts the hall, and the
// uninstaller asks whether to remove the folders it did not install, which it then removes.
TEST_F(Installer, AUserWhoAgreesStartsTheHallFromTheFinishPageAndRemovesTheirGamesOnUninstall)
{
    DebugCapture capture; // the hall's run takes its turn among the tests that start the host
    // What the hall started by the installer inherits: a start-up component that closes itself.
    const std::wstring journal = Temp / L"journal.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_KICKOFF_AUTOCLOSE", L"50"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_JOURNAL", journal.c_str()));
    MakeDirs(Temp / L"AppData\\Brannick\\RevuvIrez");
    ASSERT_TRUE(SetEnvironmentVariableW(L"AppData", (Temp / L"AppData").c_str()));

    AgreeingUser installing;
    ASSERT_EQ(0u, RunAllToEnd(HallInstaller(), L"/D=" + HallDir, std::ref(installing)));
    EXPECT_TRUE(installing.Questions.empty());
    EXPECT_TRUE(Contains(ReadJournal(journal), L"Kickoff Run []"))
        << "the finish page did not start the hall";
    EXPECT_FALSE(FileExists(Temp / L"AppData\\Brannick\\RevuvIrez\\FileTrust.log"));
    ExpectSameFiles(SnapshotTree(InstallTree()), InstalledFiles(HallDir, {L"\\Config\\Log"}), "installed");

    WriteText(HallDir + L"\\My Game\\Game.ini", "[Game]\r\nName=Mine\r\n");
    WriteText(HallDir + L"\\Chess\\Saves\\slot1.sav", "saved");
    AgreeingUser uninstalling;
    ASSERT_EQ(0u, RunAllToEnd(HallDir + L"\\Uninstall.exe", L"", std::ref(uninstalling)));
    ASSERT_EQ(1u, uninstalling.Questions.size());
    const std::wstring& question = uninstalling.Questions[0];
    EXPECT_NE(std::wstring::npos, question.find(L"\n    My Game")) << Narrow(question);
    EXPECT_NE(std::wstring::npos, question.find(L"\n    Chess")) << Narrow(question);
    EXPECT_FALSE(FileExists(HallDir));
    EXPECT_EQ(0, HallUninstallEntries());
}

// The version resources of what the installer ships and of the installer itself name the product and
// the configured version.
TEST_F(Installer, VersionResourcesNameTheProductAndVersion)
{
    ASSERT_EQ(0u, RunAllToEnd(HallInstaller(), L"/S /D=" + HallDir));
    const std::wstring files[] = {HallInstaller(), HallDir + L"\\Uninstall.exe",
                                  HallDir + L"\\RevuvIrezHall.exe", HallDir + L"\\RevuvIrezSeal.exe"};
    for (const std::wstring& file : files)
    {
        SCOPED_TRACE(Narrow(file));
        EXPECT_EQ(L"RevuvIrez", VersionString(file, L"ProductName"));
        EXPECT_EQ(L"Brannick", VersionString(file, L"CompanyName"));
        EXPECT_EQ(REVUVIREZ_VERSION_TEXT, VersionString(file, L"FileVersion"));
        EXPECT_EQ(REVUVIREZ_VERSION_TEXT, VersionString(file, L"ProductVersion"));
    }
    EXPECT_EQ(0u, RunAllToEnd(HallDir + L"\\Uninstall.exe", L"/S"));
    EXPECT_FALSE(FileExists(HallDir));
}

} // namespace
