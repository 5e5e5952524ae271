// The hall as a user gets it, through the build's installer: installed silently, run, damaged, installed
// again (a repair), upgraded by an installer of another version, and uninstalled. Each installer and the
// uninstaller run as real processes, started with CreateProcessW and a command line passed as written,
// as a user's shell or a deployment tool starts them.
#include "TestHarness.h"

#include <windows.h>
#include <objbase.h> // CoInitializeEx, CoCreateInstance
#include <shlobj.h>  // SHGetFolderPathW, IShellLinkW

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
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
// The upgrade's tree: the same with one library of other code, and its manifest sealed anew, and one more
// game, Go, in its folder with a manifest of its own and configured in both settings files.
std::wstring UpgradeTree()
{
    return BuildDir() + L"\\installer-upgrade\\hall";
}

// Runs a program with arguments as written (after its quoted path) inside a job, and waits until every
// process of the job has ended: the uninstaller's copy in %TEMP% ends just after the uninstaller.
// whileRunning, when given, is called with the job every 20 ms until then. Gives the program's own exit
// code, or -1 when it could not be started.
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

// Goes through the pages of an installer or uninstaller of the job as a user would: presses the button
// of id Press (1: Next, Install, Close, Finish; 2: Cancel) in its window once it is enabled, and answers
// each message box with the first of its buttons that Answers lists, after calling BeforeAnswer. It
// keeps the texts of the boxes and of every page it saw.
class PageUser
{
public:
    void operator()(HANDLE job)
    {
        Job = job;
        EnumWindows(&PageUser::Visit, reinterpret_cast<LPARAM>(this));
    }

    int Press = 1;
    std::vector<int> Answers = {IDYES, IDOK};
    std::function<void(const std::wstring& text)> BeforeAnswer;

    // One message box as it was shown.
    struct Box
    {
        std::wstring Text;
        std::vector<int> Buttons; // the ids of its buttons among IDOK to IDNO
    };
    std::vector<Box> Boxes;
    // The texts of the pages' controls, one entry a control, in the order first seen.
    std::vector<std::wstring> PageTexts;

    [[nodiscard]] bool SawOnAPage(const std::wstring& text) const
    {
        for (const std::wstring& shown : PageTexts)
        {
            if (shown.find(text) != std::wstring::npos)
                return true;
        }
        return false;
    }

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM self)
    {
        reinterpret_cast<PageUser*>(self)->Answer(window);
        return TRUE;
    }
    static BOOL CALLBACK KeepText(HWND control, LPARAM self)
    {
        wchar_t text[4096] = {};
        GetWindowTextW(control, text, ARRAYSIZE(text));
        auto& texts = reinterpret_cast<PageUser*>(self)->PageTexts;
        if (text[0] != L'\0' && std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(text);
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
        wchar_t className[64] = {};
        GetClassNameW(window, className, ARRAYSIZE(className));
        if (text != nullptr && std::wstring(className) == L"#32770" && GetDlgItem(window, 1018) == nullptr)
        {
            if (window == LastBox)
                return;
            LastBox = window;
            Box box;
            wchar_t body[4096] = {};
            GetWindowTextW(text, body, ARRAYSIZE(body));
            box.Text = body;
            for (int id = IDOK; id <= IDNO; ++id)
            {
                if (GetDlgItem(window, id) != nullptr)
                    box.Buttons.push_back(id);
            }
            Boxes.push_back(box);
            if (BeforeAnswer)
                BeforeAnswer(box.Text);
            for (int answer : Answers)
            {
                const HWND button = GetDlgItem(window, answer);
                if (button != nullptr)
                {
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button));
                    return;
                }
            }
            ADD_FAILURE() << "no answer to the box " << Narrow(box.Text);
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        EnumChildWindows(window, &PageUser::KeepText, reinterpret_cast<LPARAM>(this));
        const HWND button = GetDlgItem(window, Press);
        // One press a second at most: the next page needs a moment to disable its button while it works.
        if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button) &&
            GetTickCount() - LastPress > 1000)
        {
            LastPress = GetTickCount();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(Press, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        }
    }

    HANDLE Job = nullptr;
    HWND LastBox = nullptr;
    DWORD LastPress = 0;
};

// The longest folder the installer accepts, as the build worked it out.
size_t LongestFolder()
{
    const std::string text = ReadText(BuildDir() + L"\\installer\\LongestFolder.txt");
    EXPECT_FALSE(text.empty());
    return text.empty() ? 0 : std::stoul(text);
}

// The files that the system deletes at its next restart, as MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT) lists
// them ("\??\C:\..."), in upper case.
std::vector<std::wstring> PendingDeletions()
{
    std::vector<wchar_t> value(65536);
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    std::vector<std::wstring> paths;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                     L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS)
        return paths;
    for (const wchar_t* entry = value.data(); *entry != L'\0' || entry[1] != L'\0';
         entry += wcslen(entry) + 1)
    {
        std::wstring path = entry;
        CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

// TMP and TEMP of this process (and so of the installers it starts) in a folder of the test's, for as
// long as the object lives.
class PrivateTemp
{
public:
    explicit PrivateTemp(std::wstring dir) : Dir(std::move(dir))
    {
        MakeDirs(Dir);
        for (const wchar_t* name : {L"TMP", L"TEMP"})
        {
            wchar_t value[MAX_PATH] = {};
            Saved.push_back(GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"");
            SetEnvironmentVariableW(name, Dir.c_str());
        }
    }
    ~PrivateTemp()
    {
        SetEnvironmentVariableW(L"TMP", Saved[0].c_str());
        SetEnvironmentVariableW(L"TEMP", Saved[1].c_str());
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

    // What is left in the folder that the system is not going to delete at its next restart.
    std::vector<std::wstring> LeftBehind() const
    {
        const std::vector<std::wstring> pending = PendingDeletions();
        std::vector<std::wstring> left;
        const FileTree tree = SnapshotTree(Dir);
        for (const auto& [path, bytes] : tree)
        {
            // A folder is listed with its trailing backslash.
            std::wstring key = L"\\??\\" + Dir + path + (bytes == FolderMark ? L"\\" : L"");
            CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
            if (std::find(pending.begin(), pending.end(), key) == pending.end())
                left.push_back(path);
        }
        return left;
    }

private:
    std::wstring Dir;
    std::vector<std::wstring> Saved;
};

// Holds a file open for reading, sharing only reading, from a process of its own (tests/programs/
// FileHolder.cpp), until the object goes or Release.
class HeldFile
{
public:
    HeldFile(const std::wstring& path, const std::wstring& signalDir)
        : Signal(signalDir + L"\\holding-" + std::to_wstring(GetTickCount()))
    {
        ProcessOptions options;
        options.Arguments = L"\"" + path + L"\" \"" + Signal + L"\"";
        Holder = std::make_unique<Process>(ExeDir() + L"\\FileHolder.exe", options);
        EXPECT_TRUE(WaitUntil([&] { return FileExists(Signal) || Holder->Wait(0); }))
            << "FileHolder does not hold " << Narrow(path);
        EXPECT_TRUE(FileExists(Signal))
            << "FileHolder cannot hold " << Narrow(path) << ": exit code " << Holder->ExitCode();
    }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    void Release()
    {
        if (!Holder)
            return;
        DeleteFileW(Signal.c_str());
        EXPECT_TRUE(Holder->Wait(10000));
        Holder.reset();
    }

private:
    std::wstring Signal;
    std::unique_ptr<Process> Holder;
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

// The installed hall's files: the install tree's, with the uninstaller and the record.
FileTree InstalledFiles(const std::wstring& dir, const std::vector<std::wstring>& leftOut)
{
    std::vector<std::wstring> ignored = leftOut;
    ignored.push_back(L"\\Uninstall.exe");
    ignored.push_back(L"\\Uninstall.lst");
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

// The user's settings once an upgrade has brought the game Go: every line of the user's as it was, and Go
// added to the games of both files, in the user's line endings.
UserChanges WithTheUpgradesGame(UserChanges changes)
{
    changes.ConfigIni += "ConfPath=Go\\\\Go.ini\n";
    changes.AuxClientData =
        "[FileSignCheck]\r\nDisable=0\r\nGameNum=3\r\nGame0=Chess\r\nGame1=My Game\r\nGame2=Go\r\n";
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

// The files an installer of the hall writes anew each time, from its install tree.
void ExpectProgramFilesAsBuilt(const InstalledHall& hall, const std::wstring& tree, const std::string& step)
{
    const std::vector<std::wstring> userFiles = {L"\\config.ini", L"\\Config\\Dynamic\\AuxClientData.ini",
                                                 L"\\Config\\Original\\RevuvIrezDebug.ini"};
    std::vector<std::wstring> leftOut = userFiles;
    leftOut.push_back(L"\\Config\\Log");
    leftOut.push_back(L"\\My Game");
    ExpectSameFiles(SnapshotTree(tree, userFiles), InstalledFiles(hall.Dir(), leftOut), step);
    EXPECT_TRUE(FileExists(hall / L"Uninstall.exe")) << step;
    EXPECT_TRUE(FileExists(hall / L"Uninstall.lst")) << step;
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
    DeleteIfPresent(hall.TrustLogPath());
    EXPECT_EQ(0u, VerifyHall(hall)) << step << ": " << ReadText(hall.JournalPath() + L".verify.txt");
    const InstalledHall::Result run = hall.Run();
    EXPECT_EQ(0u, run.ExitCode) << step;
    EXPECT_TRUE(run.Prompts.empty()) << step;
    EXPECT_TRUE(Contains(run.Journal, L"Kickoff Run []")) << step << ": the start-up component did not run";
    EXPECT_FALSE(FileExists(hall.TrustLogPath())) << step;
}

// The trust log of the user who runs the tests: the installers create its folder where the shell keeps
// the user's roaming application data, which is what %AppData% names for the hall's processes too.
std::wstring UsersTrustLogDir()
{
    wchar_t appData[MAX_PATH] = {};
    EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData));
    return std::wstring(appData) + L"\\Brannick\\RevuvIrez";
}

// The exit codes of the installer and the uninstaller (the README's table).
enum ExitCode : DWORD
{
    Done = 0,
    Cancelled = 1,
    InUse = 2,
    NotEmpty = 3,
    TooLong = 4,
    Downgrade = 5,
    OtherFolder = 6,
    Failed = 7,
};

class Installer : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override
    {
        // No test leaves a hall registered for the next one.
        const std::wstring registered = UninstallValue(L"InstallLocation");
        if (!registered.empty() && FileExists(registered + L"\\Uninstall.exe"))
            (void)RunAllToEnd(registered + L"\\Uninstall.exe", L"/S");
        RegDeleteTreeW(HKEY_CURRENT_USER, UninstallKey);
        DeleteFileW(ShortcutPath().c_str());
        CoUninitialize();
    }

    DWORD Install(const std::wstring& setup, const std::wstring& dir, const std::wstring& switches = L"")
    {
        // /D= comes last and unquoted, blanks and all.
        return RunAllToEnd(setup, L"/S " + switches + (switches.empty() ? L"" : L" ") + L"/D=" + dir);
    }
    DWORD Uninstall(const std::wstring& dir) { return RunAllToEnd(dir + L"\\Uninstall.exe", L"/S"); }

    // A folder with blanks, Chinese and Cyrillic in its name.
    TempDir Temp;
    const std::wstring HallDir = Temp / L"Revuv Hall 游戏大厅 Игровой зал";
};

TEST_F(Installer, InstallRunDamageRepairUpgradeAndUninstall)
{
    ASSERT_TRUE(FileExists(HallInstaller())) << Narrow(HallInstaller());
    ASSERT_TRUE(FileExists(UpgradeInstaller())) << Narrow(UpgradeInstaller());

    // The installer makes the folder of the user's trust log, which the host never creates.
    const std::wstring trustLogDir = UsersTrustLogDir();
    RemoveTree(trustLogDir);
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
    EXPECT_TRUE(FileExists(trustLogDir)) << "no trust log folder";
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

    ExpectCleanRun(hall, "installed");
    const UserChanges changes = ChangeAsTheUser(hall);
    ExpectCleanRun(hall, "with the user's game");

    // A damaged library of the installed hall leaves its line in the user's trust log.
    DamageCode(hall / L"Common\\Scribo.dll");
    DeleteIfPresent(hall / L"Kickoff.dll");
    EXPECT_NE(0u, VerifyHall(hall));
    hall.Options.Environment.erase(L"AppData");
    const InstalledHall::Result damaged = hall.Run();
    ASSERT_EQ(1u, damaged.Prompts.size());
    EXPECT_EQ(DamagedFilesCaption, damaged.Prompts[0].Caption);
    const std::string trustLog = ReadText(trustLogDir + L"\\FileTrust.log");
    EXPECT_NE(std::string::npos, trustLog.find("Common\\Scribo.dll;  MD5 match failed")) << trustLog;
    DeleteIfPresent(trustLogDir + L"\\FileTrust.log");
    hall.Options.Environment[L"AppData"] = hall.AppData();

    ASSERT_EQ(Done, Install(HallInstaller(), HallDir)) << "installing again";
    ExpectProgramFilesAsBuilt(hall, InstallTree(), "repaired");
    ExpectUserChangesKept(hall, changes, "repaired");
    ExpectCleanRun(hall, "repaired");

    // The other version finds the installed hall's folder by itself.
    ASSERT_EQ(Done, RunAllToEnd(UpgradeInstaller(), L"/S")) << "upgrading";
    EXPECT_EQ(1, HallUninstallEntries());
    EXPECT_EQ(REVUVIREZ_UPGRADE_VERSION, UninstallValue(L"DisplayVersion"));
    // Its new game is configured beside the user's, so the hall passes verify --strict.
    ExpectProgramFilesAsBuilt(hall, UpgradeTree(), "upgraded");
    ExpectUserChangesKept(hall, WithTheUpgradesGame(changes), "upgraded");
    ExpectCleanRun(hall, "upgraded");
    const std::string verified = ReadText(hall.JournalPath() + L".verify.txt");
    EXPECT_NE(std::string::npos, verified.find("Go: OK Go.dll"))
        << "Go's manifest is not checked: " << verified;
    // The new game's settings file, named by the hall's config.ini, is the user's from then on: installing
    // the upgrade again keeps it, and the settings merged before.
    const std::string goSettings = ReadText(hall / L"Go\\Go.ini") + "Level=9\r\n";
    WriteText(hall / L"Go\\Go.ini", goSettings);
    ASSERT_EQ(Done, RunAllToEnd(UpgradeInstaller(), L"/S")) << "repairing the upgrade";
    EXPECT_EQ(goSettings, ReadText(hall / L"Go\\Go.ini"));
    ExpectUserChangesKept(hall, WithTheUpgradesGame(changes), "upgrade repaired");

    // The silent uninstall's exit code is its result, without _?=; it keeps the user's game, and
    // leaves in %TEMP% only what the system deletes at its next restart.
    const FileTree game = SnapshotTree(hall / L"My Game");
    {
        PrivateTemp temp(Temp / L"temp");
        ASSERT_EQ(Done, RunAllToEnd(hall / L"Uninstall.exe", L"/S")) << "uninstalling";
        EXPECT_EQ(std::vector<std::wstring>{}, temp.LeftBehind());
    }
    EXPECT_EQ(std::vector<std::wstring>{L"My Game"}, FolderEntries(HallDir));
    ExpectSameFiles(game, SnapshotTree(hall / L"My Game"), "uninstalled");
    EXPECT_EQ(0, HallUninstallEntries());
    EXPECT_FALSE(FileExists(ShortcutPath()));
    EXPECT_TRUE(FileExists(trustLogDir)) << "the uninstaller removed the user's trust log folder";
}

// A file that a change would replace or remove, held open at each place in the order of writing, and a
// running hall: the upgrade and the uninstall each end with "in use" and change nothing, bytes or times.
TEST_F(Installer, AHeldFileOrARunningHallChangesNothing)
{
    const std::wstring held[] = {L"Chess\\Chess.dll", L"MorixFact.dll", L"fabrik2.dll", L"RevuvIrezSeal.dat",
                                 L"RevuvIrezHall.exe" /* the running hall */};
    for (const std::wstring& file : held)
    {
        SCOPED_TRACE(Narrow(file));
        ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
        InstalledHall hall(InstalledHall::InPlace{HallDir});
        {
            std::unique_ptr<HeldFile> holder;
            std::unique_ptr<Process> running;
            if (file == L"RevuvIrezHall.exe")
                running = hall.Start(60000);
            else
                holder = std::make_unique<HeldFile>(hall / file, Temp.Path());
            const FileTree before = SnapshotTreeWithTimes(HallDir);
            EXPECT_EQ(InUse, RunAllToEnd(UpgradeInstaller(), L"/S")) << "upgrading";
            ExpectSameFiles(before, SnapshotTreeWithTimes(HallDir), "upgrading");
            EXPECT_EQ(REVUVIREZ_VERSION, UninstallValue(L"DisplayVersion"));
            EXPECT_EQ(InUse, Uninstall(HallDir)) << "uninstalling";
            ExpectSameFiles(before, SnapshotTreeWithTimes(HallDir), "uninstalling");
            EXPECT_EQ(1, HallUninstallEntries());
            EXPECT_TRUE(FileExists(ShortcutPath()));
            if (running)
                CloseKickoffWindow(*running);
        }
        EXPECT_EQ(0u, VerifyHall(hall)) << ReadText(hall.JournalPath() + L".verify.txt");
        ASSERT_EQ(Done, Uninstall(HallDir));
        ASSERT_FALSE(FileExists(HallDir));
    }
}

// A user who runs the installer while the hall runs is asked once, by the installer's own message, to
// close it, and goes on with Retry.
TEST_F(Installer, AUserIsAskedToCloseTheHallAndRetries)
{
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
    auto holder = std::make_unique<HeldFile>(HallDir + L"\\Common\\Scribo.dll", Temp.Path());
    // The hall that the finish page starts closes itself.
    DebugCapture capture;
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_KICKOFF_AUTOCLOSE", L"50"));
    PageUser user;
    user.Answers = {IDRETRY, IDYES, IDOK};
    user.BeforeAnswer = [&](const std::wstring&) { holder.reset(); };
    ASSERT_EQ(Done, RunAllToEnd(UpgradeInstaller(), L"/D=" + HallDir, std::ref(user)));
    ASSERT_EQ(1u, user.Boxes.size());
    const PageUser::Box& box = user.Boxes[0];
    EXPECT_NE(std::wstring::npos, box.Text.find(HallDir)) << Narrow(box.Text);
    EXPECT_NE(std::wstring::npos, box.Text.find(L"Common\\Scribo.dll")) << Narrow(box.Text);
    EXPECT_EQ((std::vector<int>{IDCANCEL, IDRETRY}), box.Buttons) << "not the installer's own message";
    EXPECT_EQ(REVUVIREZ_UPGRADE_VERSION, UninstallValue(L"DisplayVersion"));
}

// Each row of the README's table of exit codes, from the state that gives it; every refusal and failure
// leaves the folders as they were, bytes and times.
TEST_F(Installer, EachExitCodeComesFromItsCaseAndAFailureChangesNothing)
{
    const std::wstring other = Temp / L"other";
    struct Case
    {
        const char* Name;
        std::function<void()> Arrange; // the state before the run
        std::function<DWORD()> Act;
        DWORD Expected;
        std::wstring Watched; // the folder that must stay as it was
    };
    std::unique_ptr<HeldFile> holder;
    const std::vector<Case> cases = {
        {"done", [] {}, [&] { return Install(HallInstaller(), HallDir); }, Done, L""},
        {"cancelled", [] {},
         [&] {
             PageUser user;
             user.Press = IDCANCEL;
             return RunAllToEnd(HallInstaller(), L"/D=" + HallDir, std::ref(user));
         },
         Cancelled, Temp.Path()},
        {"in use",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             holder = std::make_unique<HeldFile>(HallDir + L"\\Kickoff.dll", Temp.Path());
         },
         [&] { return Install(HallInstaller(), HallDir); }, InUse, HallDir},
        {"not empty", [&] { WriteText(HallDir + L"\\Saves\\slot1.sav", "saved"); },
         [&] { return Install(HallInstaller(), HallDir); }, NotEmpty, HallDir},
        {"not empty, with a file of the hall's name",
         [&] { WriteText(HallDir + L"\\config.ini", "[Other]\r\n"); },
         [&] { return Install(HallInstaller(), HallDir); }, NotEmpty, HallDir},
        {"too long", [] {},
         [&] { return Install(HallInstaller(), FolderOfLength(Temp.Path(), LongestFolder() + 1)); }, TooLong,
         Temp.Path()},
        {"downgrade", [&] { ASSERT_EQ(Done, Install(UpgradeInstaller(), HallDir)); },
         [&] { return Install(HallInstaller(), HallDir); }, Downgrade, HallDir},
        {"downgrade allowed", [&] { ASSERT_EQ(Done, Install(UpgradeInstaller(), HallDir)); },
         [&] { return Install(HallInstaller(), HallDir, L"/ALLOWDOWNGRADE"); }, Done, L""},
        {"other folder", [&] { ASSERT_EQ(Done, Install(HallInstaller(), HallDir)); },
         [&] { return Install(HallInstaller(), other); }, OtherFolder, Temp.Path()},
        {"failed before writing",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             WriteText(HallDir + L"\\~setup.new", "");
             holder = std::make_unique<HeldFile>(HallDir + L"\\~setup.new", Temp.Path());
         },
         [&] { return Install(UpgradeInstaller(), HallDir); }, Failed, HallDir},
        // The user's config.ini is larger than any settings file the merge reads (16 MiB): the merge
        // fails before anything has taken its place.
        {"failed while merging the settings",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             WriteText(HallDir + L"\\config.ini",
                       ReadText(HallDir + L"\\config.ini") + std::string(16 * 1024 * 1024, ';') + "\n");
         },
         [&] { return Install(UpgradeInstaller(), HallDir); }, Failed, HallDir},
        // Config is a file where the settings' folder should be: every program file has taken its place
        // when the first settings file cannot, and each is put back.
        {"failed while writing",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             RemoveTree(HallDir + L"\\Config");
             WriteText(HallDir + L"\\Config", "");
         },
         [&] { return Install(UpgradeInstaller(), HallDir); }, Failed, HallDir},
        {"uninstall: cancelled", [&] { ASSERT_EQ(Done, Install(HallInstaller(), HallDir)); },
         [&] {
             PageUser user;
             user.Press = IDCANCEL;
             return RunAllToEnd(HallDir + L"\\Uninstall.exe", L"", std::ref(user));
         },
         Cancelled, HallDir},
        {"uninstall: in use",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             holder =
                 std::make_unique<HeldFile>(HallDir + L"\\Config\\Original\\RevuvIrezDebug.ini", Temp.Path());
         },
         [&] { return Uninstall(HallDir); }, InUse, HallDir},
        {"uninstall: failed",
         [&] {
             ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
             WriteText(HallDir + L"\\~setup.old", "");
             holder = std::make_unique<HeldFile>(HallDir + L"\\~setup.old", Temp.Path());
         },
         [&] { return Uninstall(HallDir); }, Failed, HallDir},
        {"uninstall: done", [&] { ASSERT_EQ(Done, Install(HallInstaller(), HallDir)); },
         [&] { return Uninstall(HallDir); }, Done, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        const FileTree before = c.Watched.empty() ? FileTree() : SnapshotTreeWithTimes(c.Watched);
        const std::wstring version = UninstallValue(L"DisplayVersion");
        EXPECT_EQ(c.Expected, c.Act());
        if (!c.Watched.empty())
        {
            ExpectSameFiles(before, SnapshotTreeWithTimes(c.Watched), c.Name);
            EXPECT_EQ(version, UninstallValue(L"DisplayVersion"));
        }
        if (std::string(c.Name) == "downgrade allowed")
        {
            EXPECT_EQ(REVUVIREZ_VERSION, UninstallValue(L"DisplayVersion"));
        }
        holder.reset();
        // The next case starts from no hall at all.
        if (FileExists(HallDir + L"\\Uninstall.exe"))
        {
            RemoveTree(HallDir + L"\\Config"); // the file of "failed while writing", or the folder
            EXPECT_EQ(Done, Uninstall(HallDir)) << "cleaning up";
        }
        RemoveTree(HallDir);
        RemoveTree(other);
        RegDeleteTreeW(HKEY_CURRENT_USER, UninstallKey);
    }
}

// The longest folder that the installer accepts holds a hall that runs with no prompt and writes its
// log; a folder one character longer is refused (a row of the table above).
TEST_F(Installer, TheLongestFolderItAcceptsHoldsAHallThatRunsAndLogs)
{
    const std::wstring dir = FolderOfLength(Temp.Path(), LongestFolder());
    ASSERT_EQ(LongestFolder(), dir.size());
    ASSERT_EQ(Done, Install(HallInstaller(), dir));
    InstalledHall hall(InstalledHall::InPlace{dir});
    ExpectCleanRun(hall, "in the longest folder");
    EXPECT_EQ(1u, FolderEntries(dir + L"\\Config\\Log").size()) << "the hall wrote no log";
    EXPECT_EQ(Done, Uninstall(dir));
    EXPECT_FALSE(FileExists(dir));
}

// A folder that holds the user's files and no hall: the folder page names what is there and asks; the
// hall goes in beside them, and the uninstaller removes what its installers wrote and the hall's logs,
// names on its last page what it kept, and asks nothing. The finish page starts the hall.
TEST_F(Installer, AFolderOfTheUsersKeepsEveryFileThatTheInstallersDidNotWrite)
{
    WriteText(HallDir + L"\\readme.txt", "mine");
    WriteText(HallDir + L"\\Saves\\slot1.sav", "saved");
    WriteText(HallDir + L"\\Config\\Log\\other.log", "another program's log");
    const FileTree users = SnapshotTreeWithTimes(HallDir);
    EXPECT_EQ(NotEmpty, Install(HallInstaller(), HallDir)) << "a silent install into the user's folder";

    DebugCapture capture; // the hall's run takes its turn among the tests that start the host
    // What the hall started by the installer inherits: a start-up component that closes itself.
    const std::wstring journal = Temp / L"journal.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_KICKOFF_AUTOCLOSE", L"50"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_JOURNAL", journal.c_str()));
    PageUser installing;
    ASSERT_EQ(Done, RunAllToEnd(HallInstaller(), L"/D=" + HallDir, std::ref(installing)));
    ASSERT_EQ(1u, installing.Boxes.size());
    for (const wchar_t* name : {L"\n    readme.txt", L"\n    Saves", L"\n    Config"})
        EXPECT_NE(std::wstring::npos, installing.Boxes[0].Text.find(name))
            << Narrow(installing.Boxes[0].Text);
    EXPECT_TRUE(Contains(ReadJournal(journal), L"Kickoff Run []"))
        << "the finish page did not start the hall";
    EXPECT_EQ(2u, FolderEntries(HallDir + L"\\Config\\Log").size()) << "the hall wrote no log of its own";

    WriteText(HallDir + L"\\My Game\\Game.ini", "[Game]\r\nName=Mine\r\n");
    WriteText(HallDir + L"\\Chess\\Saves\\slot1.sav", "saved");
    FileTree kept = SnapshotTreeWithTimes(HallDir);
    for (auto entry = kept.begin(); entry != kept.end();)
        entry = users.count(entry->first) || entry->first.find(L"\\My Game") == 0 ||
                        entry->first.find(L"\\Chess\\Saves") == 0 || entry->first == L"\\Chess"
                    ? std::next(entry)
                    : kept.erase(entry);
    PageUser uninstalling;
    ASSERT_EQ(Done, RunAllToEnd(HallDir + L"\\Uninstall.exe", L"", std::ref(uninstalling)));
    EXPECT_TRUE(uninstalling.Boxes.empty());
    ExpectSameFiles(kept, SnapshotTreeWithTimes(HallDir), "uninstalled");
    for (const wchar_t* name :
         {L"\n    readme.txt", L"\n    Saves\\slot1.sav", L"\n    Config\\Log\\other.log",
          L"\n    My Game\\Game.ini", L"\n    Chess\\Saves\\slot1.sav"})
        EXPECT_TRUE(uninstalling.SawOnAPage(name)) << "the last page does not name " << Narrow(name);
    EXPECT_EQ(0, HallUninstallEntries());
}

// A user who chooses another folder while a hall is installed is offered that hall's folder, and on Yes
// the installer repairs it there: the user keeps one hall, with its one entry.
TEST_F(Installer, AUserWhoChoosesAnotherFolderIsOfferedTheInstalledHall)
{
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
    const std::wstring other = Temp / L"other";
    PageUser user;
    {
        // The hall that the finish page starts closes itself.
        DebugCapture capture;
        ASSERT_TRUE(SetEnvironmentVariableW(L"REVUVIREZ_KICKOFF_AUTOCLOSE", L"50"));
        ASSERT_EQ(Done, RunAllToEnd(UpgradeInstaller(), L"/D=" + other, std::ref(user)));
    }
    ASSERT_EQ(1u, user.Boxes.size());
    EXPECT_NE(std::wstring::npos, user.Boxes[0].Text.find(HallDir)) << Narrow(user.Boxes[0].Text);
    EXPECT_FALSE(FileExists(other));
    EXPECT_EQ(1, HallUninstallEntries());
    EXPECT_EQ(HallDir, UninstallValue(L"InstallLocation"));
    EXPECT_EQ(REVUVIREZ_UPGRADE_VERSION, UninstallValue(L"DisplayVersion"));
    ExpectProgramFilesAsBuilt(InstalledHall(InstalledHall::InPlace{HallDir}), UpgradeTree(), "upgraded");
}

// The record is a file in the user's folder: a line of it that leads out of the hall's folder (climbing
// with "..", or absolute) removes nothing, and an installer over the hall drops it.
TEST_F(Installer, NoLineOfTheRecordRemovesAFileOutsideTheHall)
{
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
    const std::wstring outside = Temp / L"outside.txt";
    const std::wstring absolute = Temp / L"absolute.txt";
    WriteText(outside, "not the hall's");
    WriteText(absolute, "not the hall's");
    const std::string record = ReadText(HallDir + L"\\Uninstall.lst");
    const std::string planted =
        "P ..\\outside.txt\r\nP " + Narrow(absolute) + "\r\nS Chess\\..\\..\\outside.txt\r\n";
    WriteText(HallDir + L"\\Uninstall.lst", record + planted);
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir)) << "repairing";
    EXPECT_EQ(record, ReadText(HallDir + L"\\Uninstall.lst")) << "the repair kept the planted lines";

    WriteText(HallDir + L"\\Uninstall.lst", record + planted);
    ASSERT_EQ(Done, Uninstall(HallDir));
    EXPECT_FALSE(FileExists(HallDir));
    EXPECT_EQ("not the hall's", ReadText(outside));
    EXPECT_EQ("not the hall's", ReadText(absolute));
}

// The version resources of what the installer ships and of the installer itself name the product and
// the configured version.
TEST_F(Installer, VersionResourcesNameTheProductAndVersion)
{
    ASSERT_EQ(Done, Install(HallInstaller(), HallDir));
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
    EXPECT_EQ(Done, Uninstall(HallDir));
    EXPECT_FALSE(FileExists(HallDir));
}

} // namespace
