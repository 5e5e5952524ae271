// Faults injected around the installed host under Wine: files held open by another process (this test
// process), folders in place of files, long paths, odd manifests, a burst of INI edits, saves by rename
// and a trust log that cannot be written. Each scenario checks that the host exits with 0, shows and logs
// exactly what it should, and leaves the hall's files as they were.
#include "ManifestFixtures.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

constexpr wchar_t Scribo[] = L"Common\\Scribo.dll";
constexpr wchar_t MorixFact[] = L"MorixFact.dll";
constexpr wchar_t MorixIni[] = L"Morix.ini";
constexpr wchar_t DebugIni[] = L"Config\\Original\\RevuvIrezDebug.ini";
// The files the installed hall's manifest lists, in its order.
const std::vector<std::wstring> ListedFiles = {Scribo, MorixFact, L"fabrik2.dll", L"Kickoff.dll"};

// A stand-in for a log file name, which carries the process's start and id.
const std::wstring LogFileName = L"<log file>";

// The host's calls on the log library, the log file's name replaced by LogFileName.
std::vector<std::wstring> LogLibraryCalls(const std::vector<std::wstring>& journal)
{
    const std::wstring open = L"Scribo OpenFileOutput ";
    const std::wstring end = L"_RevuvIrezHall.log";
    std::vector<std::wstring> calls;
    for (const std::wstring& entry : journal)
    {
        if (entry.rfind(L"Scribo ", 0) != 0)
            continue;
        const bool logFile =
            entry.rfind(open, 0) == 0 && entry.find(L"\\Config\\Log\\") != std::wstring::npos &&
            entry.size() >= end.size() && entry.compare(entry.size() - end.size(), end.size(), end) == 0;
        calls.push_back(logFile ? open + LogFileName : entry);
    }
    return calls;
}

// The log library loaded from path and configured by apply, then released at the end.
std::vector<std::wstring> LogLibraryRun(const std::wstring& path, const std::vector<std::wstring>& apply)
{
    std::vector<std::wstring> calls = {L"Scribo Loaded " + path, L"Scribo CreateLogObjects",
                                       L"Scribo GetLog"};
    calls.insert(calls.end(), apply.begin(), apply.end());
    calls.insert(calls.end(), {L"Scribo ReleaseLogObjects", L"Scribo Unloaded"});
    return calls;
}

// The apply of the installed debug INI: debugger Warning, file Trace, Kickoff KeyTrace, file output on.
const std::vector<std::wstring> InstalledApply = {
    L"Scribo SetOutputLevel 1 30",           L"Scribo SetOutputLevel 0 10",   L"Scribo GetSwitchId Kickoff 1",
    L"Scribo SetSwitchLevel 0 1 20",         L"Scribo SetSwitchLevel 1 1 20", L"Scribo CloseOutput 1",
    L"Scribo OpenFileOutput " + LogFileName,
};
// The apply of an INI that cannot be read: both levels None, both outputs closed.
const std::vector<std::wstring> DefaultApply = {
    L"Scribo SetOutputLevel 1 50",
    L"Scribo SetOutputLevel 0 50",
    L"Scribo CloseOutput 1",
    L"Scribo CloseOutput 0",
};

// The MorixFact entries of the journal.
std::vector<std::wstring> TeardownCalls(const std::vector<std::wstring>& journal)
{
    std::vector<std::wstring> calls;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(calls),
                 [](const std::wstring& entry) { return entry.rfind(L"MorixFact ", 0) == 0; });
    return calls;
}

// Whether any library took part in the framework teardown, whatever its name.
bool AnyTeardown(const std::vector<std::wstring>& journal)
{
    return std::any_of(journal.begin(), journal.end(), [](const std::wstring& entry) {
        return entry.find(L"CreateComponent") != std::wstring::npos;
    });
}

// Every file and folder below the hall, with the bytes of each file; what runs write on purpose (the
// journal, AppData, the log library's own log files) is left out.
using HallFiles = FileTree;

HallFiles SnapshotHall(const InstalledHall& hall)
{
    return SnapshotTree(hall.Dir(), {L"\\journal.txt", L"\\AppData", L"\\Config\\Log"});
}

// A handle of this test process on a hall file, closed when the object goes.
class HeldFile
{
public:
    HeldFile(const std::wstring& path, DWORD access, DWORD share)
        : File(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr))
    {
        EXPECT_TRUE(File) << "cannot hold " << Narrow(path);
    }

    void Write(const std::string& text)
    {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(File.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    }
    void Release() { File.reset(); }

private:
    RevuvIrez::UniqueHandle File;
};

// A file that another process holds open while the host runs.
struct Hold
{
    std::wstring Path;
    DWORD Access = 0;
    DWORD Share = 0;
};

// Runs the hall as it lies (no reseal), with hold held meanwhile, and checks what every scenario must:
// exit code 0, a run that went through, and every file of the hall as it was before.
InstalledHall::Result RunUnchanged(InstalledHall& hall, const std::string& scenario,
                                   const Hold* hold = nullptr)
{
    hall.ResealBeforeRun = false;
    const HallFiles before = SnapshotHall(hall);
    std::unique_ptr<HeldFile> held;
    if (hold != nullptr)
        held = std::make_unique<HeldFile>(hold->Path, hold->Access, hold->Share);
    InstalledHall::Result result = hall.Run(30000);
    held.reset();
    EXPECT_EQ(0u, result.ExitCode) << scenario;
    EXPECT_TRUE(Contains(result.Journal, L"Kickoff RunEnd")) << scenario << ": the hall did not run";
    EXPECT_TRUE(Contains(result.Journal, L"fabrik2 Unloaded")) << scenario;
    for (const BoxAnswerer::Box& prompt : result.Prompts)
        EXPECT_EQ(result.ProcessId, prompt.ProcessId) << scenario;
    ExpectSameFiles(before, SnapshotHall(hall), scenario);
    return result;
}

std::vector<std::string> Concat(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// dir + nested folders, exactly length characters long.
std::wstring DirOfLength(const std::wstring& dir, size_t length)
{
    std::wstring folders = dir;
    while (folders.size() < length)
    {
        const size_t room = length - folders.size(); // for a separator and a name
        const size_t name = room <= 101 ? room - 1 : (room == 102 ? 99 : 100);
        folders += L"\\" + std::wstring(name, L'd');
    }
    EXPECT_EQ(length, folders.size());
    return folders;
}

// dir + nested folders + "\" + fileName, exactly length characters long.
std::wstring PathOfLength(const std::wstring& dir, size_t length, const std::wstring& fileName)
{
    return DirOfLength(dir, length - 1 - fileName.size()) + L"\\" + fileName;
}

// What one scenario is to show: the prompts, the trust log, the host's debugger lines, the log
// library's calls and whether the framework was torn down.
struct Expected
{
    size_t Prompts = 0;
    std::vector<std::string> TrustLog;
    std::vector<std::string> HostLines = HostStartLines();
    std::vector<std::wstring> LogLibrary;
    bool TornDown = true;
};

void ExpectOutcome(const InstalledHall::Result& result, const Expected& expected, const std::string& scenario,
                   const InstalledHall& hall)
{
    EXPECT_EQ(expected.Prompts, result.Prompts.size()) << scenario;
    for (const BoxAnswerer::Box& prompt : result.Prompts)
        EXPECT_EQ(DamagedFilesCaption, prompt.Caption) << scenario;
    EXPECT_EQ(expected.TrustLog, TrustLogMessages(hall)) << scenario;
    EXPECT_EQ(expected.HostLines, result.HostLines) << scenario;
    EXPECT_EQ(expected.LogLibrary, LogLibraryCalls(result.Journal)) << scenario;
    EXPECT_EQ(expected.TornDown ? MorixFactTeardown() : std::vector<std::wstring>{},
              TeardownCalls(result.Journal))
        << scenario;
    if (!expected.TornDown)
    {
        EXPECT_FALSE(AnyTeardown(result.Journal)) << scenario << ": some other library was loaded";
    }
}

// A library the trust check cannot read: the analysis fails, two log lines and one prompt, and the
// library does not load either.
Expected UnreadableLibrary(const InstalledHall& hall, const std::wstring& library)
{
    const bool scribo = library == Scribo;
    const std::string prefix = TrustMessagePrefix(scribo ? L"CMain2" : L"morixpointer_t", hall / library);
    Expected expected;
    expected.Prompts = 1;
    expected.TrustLog = {prefix + " Analyze PE Failed", prefix + " MD5 match failed"};
    if (scribo)
    {
        expected.LogLibrary = {};
    }
    else
    {
        expected.LogLibrary = LogLibraryRun(hall / Scribo, InstalledApply);
        expected.HostLines.push_back(LoadMorixFactFailedLine());
        expected.TornDown = false;
    }
    return expected;
}

// ---- Files held by another process ----------------------------------------------------------------

TEST(FaultInjection, AFileHeldByAnotherProcessIsReportedOrReadAsMissingAndLeftIntact)
{
    struct Case
    {
        const char* Name;
        const wchar_t* File;
        DWORD Access;
        DWORD Share;
    } cases[] = {
        {"Scribo.dll opened without sharing", Scribo, GENERIC_READ, 0},
        {"MorixFact.dll opened sharing only writes", MorixFact, GENERIC_READ, FILE_SHARE_WRITE},
        {"debug INI held open for writing", DebugIni, GENERIC_WRITE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir());
        Expected expected;
        if (c.File == DebugIni)
        {
            // Neither the trust check's settings nor the log configuration can be read: all defaults.
            expected.LogLibrary = LogLibraryRun(hall / Scribo, DefaultApply);
        }
        else
        {
            expected = UnreadableLibrary(hall, c.File);
        }
        const Hold hold = {hall / c.File, c.Access, c.Share};
        ExpectOutcome(RunUnchanged(hall, c.Name, &hold), expected, c.Name, hall);
    }
}

// The log configuration's applies: each begins with the debugger output's level.
std::vector<std::vector<std::wstring>> Applies(const std::vector<std::wstring>& journal)
{
    std::vector<std::vector<std::wstring>> applies;
    for (const std::wstring& call : LogLibraryCalls(journal))
    {
        if (call.rfind(L"Scribo SetOutputLevel 1 ", 0) == 0)
            applies.emplace_back();
        if (!applies.empty() && call != L"Scribo GetLog" && call.rfind(L"Scribo Release", 0) != 0 &&
            call != L"Scribo Unloaded")
            applies.back().push_back(call);
    }
    return applies;
}

// The host with a start-up component that stays open until CloseKickoffWindow (its own close is a safety
// net).
std::unique_ptr<Process> StartHost(InstalledHall& hall)
{
    return hall.Start(60000);
}

TEST(FaultInjection, TheDebugIniHeldOpenForWritingWhileTheHallRunsIsAppliedAsItCanBeRead)
{
    InstalledHall hall;
    const HallFiles before = SnapshotHall(hall);
    std::unique_ptr<Process> host = StartHost(hall);
    ASSERT_EQ(1u, Applies(ReadJournal(hall.JournalPath())).size());

    // An editor keeps the INI open while it writes (others may read): the host cannot read its time, which
    // now differs from the one it stored, so it applies what the INI service reads.
    const std::string edited = "[RevuvIrez]\r\nDebuggerSwitchLevel=Error\r\nFileSwitchLevel=Error\r\n; " +
                               std::string(ReadText(hall / DebugIni).size(), '-') + "\r\n";
    const std::vector<std::wstring> editedApply = {L"Scribo SetOutputLevel 1 40",
                                                   L"Scribo SetOutputLevel 0 40", L"Scribo CloseOutput 1",
                                                   L"Scribo CloseOutput 0"};
    HeldFile editor(hall / DebugIni, GENERIC_WRITE, FILE_SHARE_READ);
    editor.Write(edited); // longer than before, so no old bytes remain behind it
    ASSERT_TRUE(WaitForJournal(hall.JournalPath(), [](const std::vector<std::wstring>& journal) {
        return Applies(journal).size() >= 2;
    }));
    EXPECT_EQ(editedApply, Applies(ReadJournal(hall.JournalPath())).back());

    // Released, the INI's real time is read at the next change in its folder and applies once more.
    editor.Release();
    WriteText(hall / L"Config\\Original\\notes.txt", "another file");
    ASSERT_TRUE(WaitForJournal(hall.JournalPath(), [](const std::vector<std::wstring>& journal) {
        return Applies(journal).size() >= 3;
    }));
    Sleep(500);
    CloseKickoffWindow(*host);
    const std::vector<std::vector<std::wstring>> applies = Applies(ReadJournal(hall.JournalPath()));
    EXPECT_EQ(3u, applies.size());
    EXPECT_EQ(editedApply, applies.back());
    EXPECT_EQ(edited, ReadText(hall / DebugIni));
    HallFiles expectedFiles = before;
    expectedFiles[L"\\" + std::wstring(DebugIni)] = ReadBytes(hall / DebugIni);
    expectedFiles[L"\\Config\\Original\\notes.txt"] = ReadBytes(hall / L"Config\\Original\\notes.txt");
    ExpectSameFiles(expectedFiles, SnapshotHall(hall), "held while running");
}

// ---- Folders in place of files --------------------------------------------------------------------

TEST(FaultInjection, AFolderInPlaceOfALibraryOrAnIniIsReportedOrReadAsMissing)
{
    // One row: its ASSERTs end only this row.
    const auto folderInPlaceOf = [](const wchar_t* file, const std::string& name) {
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir());
        ASSERT_TRUE(DeleteFileW((hall / file).c_str()));
        ASSERT_TRUE(CreateDirectoryW((hall / file).c_str(), nullptr));
        // Had the host loaded a folder's path, the platform would have made "<folder>\.dll" of it.
        CopyFileTo(ExeDir() + L"\\MorixFact.dll", hall / L".dll");

        Expected expected;
        if (file == Scribo || file == MorixFact)
        {
            expected = UnreadableLibrary(hall, file);
        }
        else if (file == MorixIni)
        {
            // No configuration: the library's path is the hall's folder itself, and that is not loaded.
            expected.LogLibrary = LogLibraryRun(hall / Scribo, InstalledApply);
            expected.HostLines.push_back(LoadMorixFactFailedLine());
            expected.TornDown = false;
        }
        else
        {
            expected.LogLibrary = LogLibraryRun(hall / Scribo, DefaultApply);
        }
        ExpectOutcome(RunUnchanged(hall, name), expected, name, hall);
    };
    for (const wchar_t* file : {Scribo, MorixFact, MorixIni, DebugIni})
    {
        const std::string name = "a folder as " + Narrow(file);
        SCOPED_TRACE(name);
        folderInPlaceOf(file, name);
    }
}

TEST(FaultInjection, AMorixIniLibraryNamedWithoutExtensionIsCheckedAsTheFileThatLoads)
{
    // The platform loads "MorixFact" as MorixFact.dll, so that is the file the check must read.
    InstalledHall hall;
    MakeDirs(hall.TrustLogDir());
    WriteText(hall / MorixIni, "[361]\r\nDLL=MorixFact\r\nNotUseDefaultDllPath=1\r\n");
    DamageCode(hall / MorixFact);
    Expected expected;
    expected.Prompts = 1;
    expected.TrustLog = {TrustMessagePrefix(L"morixpointer_t", hall / MorixFact) + " MD5 match failed"};
    expected.LogLibrary = LogLibraryRun(hall / Scribo, InstalledApply);
    ExpectOutcome(RunUnchanged(hall, "no extension"), expected, "no extension", hall);
}

// ---- Long paths ------------------------------------------------------------------------------------
//
// Paths live in buffers of 260 characters: 259 and the terminator. Wine cannot start a program whose
// path has 260 characters or more (CreateProcess gives error 2), and the host's path of
// "Common\Scribo.dll" is as long as its own, so a hall nested that deep cannot be tested here.

// The host's "SmartStringFormat Overflow!" report of a path it refused to form: its first 259 characters.
std::string Overflow(const std::wstring& path)
{
    return "SmartStringFormat Overflow! Result:" + Narrow(path.substr(0, 259));
}

TEST(FaultInjection, AHallWhoseLibraryPathHas259CharactersIsCheckedAndLoaded)
{
    // The hall's folder has 241 characters: the program and Common\Scribo.dll have 259.
    InstalledHall hall(259 - 18);
    ASSERT_EQ(259u, (hall / Scribo).size());
    MakeDirs(hall.TrustLogDir());
    DamageCode(hall / Scribo);
    const InstalledHall::Result result = RunUnchanged(hall, "259");

    Expected expected;
    expected.Prompts = 1;
    expected.TrustLog = {TrustMessagePrefix(L"CMain2", hall / Scribo) + " MD5 match failed"};
    // The debug INI's path would have 277 characters: refused, so nothing is configured or watched.
    const std::wstring debugIni = hall.Dir() + L"\\/Config/Original/RevuvIrezDebug.ini";
    expected.HostLines = Concat(HostStartLines(), std::vector<std::string>(4, Overflow(debugIni)));
    expected.LogLibrary = LogLibraryRun(hall / Scribo, {});
    ExpectOutcome(result, expected, "259", hall);
}

TEST(FaultInjection, ADebugIniPathOf260CharactersOrMoreIsRefusedNotCut)
{
    // One row: its ASSERT ends only this row.
    const auto debugIniPathOf = [](size_t length, const std::string& name) {
        InstalledHall hall(length - 36);
        const std::wstring debugIni = hall.Dir() + L"\\/Config/Original/RevuvIrezDebug.ini";
        ASSERT_EQ(length, debugIni.size());
        Expected expected;
        if (length == 259)
        {
            // Applied; only the log file's name, 51 characters longer than the hall's folder, does not fit
            // and reaches the library empty.
            std::vector<std::wstring> apply = InstalledApply;
            apply.back() = L"Scribo OpenFileOutput ";
            expected.LogLibrary = LogLibraryRun(hall / Scribo, apply);
        }
        else
        {
            expected.HostLines = Concat(HostStartLines(), std::vector<std::string>(4, Overflow(debugIni)));
            expected.LogLibrary = LogLibraryRun(hall / Scribo, {});
        }
        ExpectOutcome(RunUnchanged(hall, name), expected, name, hall);
    };
    for (size_t length : {259u, 260u, 261u})
    {
        const std::string name = "debug INI path of " + std::to_string(length);
        SCOPED_TRACE(name);
        debugIniPathOf(length, name);
    }
}

// The hall's manifest: the files (relative to the hall) as they now are, through the tools' writer.
// change may alter the body before it is sealed.
void WriteHallManifest(const InstalledHall& hall, const std::vector<std::wstring>& files,
                       const std::function<void(std::vector<uint8_t>&)>& change = nullptr,
                       size_t fillerRecords = 0)
{
    std::vector<RevuvIrez::ManifestRecord> records;
    RevuvIrez::ManifestRecord filler;
    for (size_t i = 0; i < fillerRecords; ++i)
    {
        filler.Path = L"Games\\Filler" + std::to_wstring(i) + L"\\Library.dll";
        filler.EntryPoint = static_cast<uint32_t>(i);
        records.push_back(filler);
    }
    for (const std::wstring& file : files)
        ManifestFixtures::AppendMeasuredRecord(hall / file, file, records);
    std::vector<uint8_t> body;
    ASSERT_TRUE(RevuvIrez::BuildManifestBody(L"RevuvIrez", 1, records, body));
    if (change)
        change(body);
    ManifestFixtures::WriteSealedBody(hall / L"RevuvIrezSeal.dat", body);
}

TEST(FaultInjection, AMorixIniLibraryPathOf260CharactersOrMoreIsRefusedNotCut)
{
    for (size_t length : {259u, 260u, 261u})
    {
        const std::string name = "Morix.ini DLL of " + std::to_string(length);
        SCOPED_TRACE(name);
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir());
        const std::wstring library = PathOfLength(hall.Dir(), length, MorixFact);
        CopyFileTo(hall / MorixFact, library);
        WriteText(hall / MorixIni, "[361]\r\nDLL=" + Narrow(library) + "\r\n");
        Expected expected;
        expected.LogLibrary = LogLibraryRun(hall / Scribo, InstalledApply);
        if (length == 259)
        {
            // Listed under its own path and damaged: the check reads it, reports it, and the load follows.
            WriteHallManifest(hall, {Scribo, library.substr(hall.Dir().size() + 1)});
            DamageCode(library);
            expected.Prompts = 1;
            expected.TrustLog = {TrustMessagePrefix(L"morixpointer_t", library) + " MD5 match failed"};
        }
        else
        {
            // The value does not fit, so the path is the hall's folder, which is not loaded; had it been cut
            // to 259 characters, the copy there would have loaded.
            CopyFileTo(hall / MorixFact, library.substr(0, 259));
            CopyFileTo(hall / MorixFact, hall / L".dll");
            expected.HostLines.push_back(LoadMorixFactFailedLine());
            expected.TornDown = false;
        }
        ExpectOutcome(RunUnchanged(hall, name), expected, name, hall);
    }
}

TEST(FaultInjection, ATrustLogPathOf260CharactersOrMoreIsNotWrittenNorCut)
{
    // One row: its ASSERT ends only this row.
    const auto trustLogPathOf = [](size_t length, const std::string& name) {
        InstalledHall hall;
        // "\Brannick\RevuvIrez\FileTrust.log" has 33 characters.
        const std::wstring appData = DirOfLength(hall.AppData(), length - 33);
        const std::wstring logFolder = appData + L"\\Brannick\\RevuvIrez";
        MakeDirs(logFolder);
        hall.Options.Environment[L"AppData"] = appData;
        DamageCode(hall / Scribo);
        const InstalledHall::Result result = RunUnchanged(hall, name);
        EXPECT_EQ(1u, result.Prompts.size());

        std::vector<std::wstring> written;
        ASSERT_TRUE(ForEachEntry(logFolder + L"\\*",
                                 [&](const WIN32_FIND_DATAW& entry) { written.push_back(entry.cFileName); }));
        if (length == 259)
        {
            EXPECT_EQ(std::vector<std::wstring>{L"FileTrust.log"}, written);
            EXPECT_EQ(
                std::vector<std::string>{TrustMessagePrefix(L"CMain2", hall / Scribo) + " MD5 match failed"},
                TrustLogMessages(hall, logFolder + L"\\FileTrust.log"));
        }
        else
        {
            // Too long to expand into 260 characters: dropped, and no file of a cut name either.
            EXPECT_TRUE(written.empty()) << Narrow(written.front());
        }
    };
    for (size_t length : {259u, 260u, 261u})
    {
        const std::string name = "trust log path of " + std::to_string(length);
        SCOPED_TRACE(name);
        trustLogPathOf(length, name);
    }
}

// ---- Manifests -------------------------------------------------------------------------------------

TEST(FaultInjection, OddHallManifestsAreReportedOnceAndWhatTheyListIsStillChecked)
{
    // Field offsets in a body that begins with the tag "RevuvIrez": 2 + 18 bytes, then the version.
    constexpr size_t CountOffset = 2 + 18 + 4;
    struct Case
    {
        const char* Name;
        std::function<void(InstalledHall&)> Write;
        bool RootFound;    // the manifest made the hall's folder the root
        bool DamageCaught; // the damaged MorixFact.dll is still listed
    } cases[] = {
        {"an empty file", [](InstalledHall& hall) { WriteBytes(hall / L"RevuvIrezSeal.dat", {}); }, false,
         false},
        {"no records", [](InstalledHall& hall) { WriteHallManifest(hall, {}); }, true, false},
        {"600,000 records before the hall's, some 50 MB",
         [](InstalledHall& hall) { WriteHallManifest(hall, ListedFiles, nullptr, 600000); }, true, true},
        {"a count of 2^31 - 1 over four records",
         [](InstalledHall& hall) {
             WriteHallManifest(hall, ListedFiles, [](std::vector<uint8_t>& body) {
                 const uint8_t count[4] = {0xFF, 0xFF, 0xFF, 0x7F};
                 memcpy(&body[CountOffset], count, 4);
             });
         },
         false, true},
        {"a last path longer than the rest of the body",
         [](InstalledHall& hall) {
             WriteHallManifest(hall, ListedFiles, [](std::vector<uint8_t>& body) {
                 const size_t lastPath = body.size() - 20 - 2 - 2 * ListedFiles.back().size();
                 body[lastPath] = 0xFF;
                 body[lastPath + 1] = 0xFF;
             });
         },
         false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        InstalledHall hall;
        MakeDirs(hall.TrustLogDir());
        c.Write(hall);
        DamageCode(hall / MorixFact); // after sealing: a manifest that lists it catches the damage
        const DWORD start = GetTickCount();
        const InstalledHall::Result result = RunUnchanged(hall, c.Name);
        EXPECT_LT(GetTickCount() - start, 20000u);

        Expected expected;
        expected.LogLibrary = LogLibraryRun(hall / Scribo, InstalledApply);
        if (!c.RootFound)
        {
            // The first check reports the hall it could not find; its prompt's button is always traced.
            const std::string prefix = TrustMessagePrefix(L"CMain2", hall / Scribo);
            expected.TrustLog.push_back(prefix + " GetHallCheckInfo Failed");
            expected.HostLines.push_back(prefix + "Click Cancel Btn");
            ++expected.Prompts;
        }
        if (c.DamageCaught)
        {
            expected.TrustLog.push_back(TrustMessagePrefix(L"morixpointer_t", hall / MorixFact) +
                                        " MD5 match failed");
            ++expected.Prompts;
        }
        ExpectOutcome(result, expected, c.Name, hall);
    }
}

// ---- A burst of INI edits --------------------------------------------------------------------------

// Waits until the last apply in the journal is lastApply, then closes the hall a moment later and checks
// that nothing was applied after it, and that there was an apply besides the first.
void ExpectLastApplyThenClose(InstalledHall& hall, Process& host, const std::vector<std::wstring>& lastApply)
{
    EXPECT_TRUE(WaitForJournal(hall.JournalPath(), [&](const std::vector<std::wstring>& journal) {
        const auto applies = Applies(journal);
        return !applies.empty() && applies.back() == lastApply;
    })) << "the last edit was not applied";
    Sleep(500);
    CloseKickoffWindow(host);
    const std::vector<std::vector<std::wstring>> applies = Applies(ReadJournal(hall.JournalPath()));
    EXPECT_GE(applies.size(), 2u);
    EXPECT_EQ(lastApply, applies.back());
}

TEST(FaultInjection, ABurstOfAThousandIniEditsIsAppliedAtMostOncePerEditAndTheHallStopsCleanly)
{
    InstalledHall hall;
    hall.ResealBeforeRun = false;
    const HallFiles before = SnapshotHall(hall);
    std::unique_ptr<Process> host = StartHost(hall);
    ASSERT_EQ(1u, Applies(ReadJournal(hall.JournalPath())).size());

    // Each edit is saved whole, in one rename with a last-write time of its own; the last one differs from
    // all before it. The host's own reads of the INI do not let a rename replace it meanwhile, so a save
    // is tried again, as an editor would.
    constexpr int Edits = 1000;
    const std::wstring staging = hall / L"staging.ini"; // outside the watched folder
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    for (int edit = 1; edit <= Edits; ++edit)
    {
        const std::string text =
            edit == Edits
                ? "[RevuvIrez]\r\nDebuggerSwitchLevel=KeyTrace\r\nFileSwitchLevel=Error\r\n"
                : std::string("[RevuvIrez]\r\nFileSwitchLevel=") + (edit % 2 ? "Trace" : "Warning") + "\r\n";
        // A millisecond apart; up to a thousand tries to save each.
        ASSERT_NO_FATAL_FAILURE(ReplaceFileAt(
            staging, hall / DebugIni, text, FileTimeAfter(now, 10000ull * static_cast<unsigned>(edit)), 1000))
            << "edit " << edit << " could not be saved";
    }

    // The last edit is applied, and then nothing more.
    const std::vector<std::wstring> lastApply = {L"Scribo SetOutputLevel 1 20", L"Scribo SetOutputLevel 0 40",
                                                 L"Scribo CloseOutput 1", L"Scribo CloseOutput 0"};
    ExpectLastApplyThenClose(hall, *host, lastApply);

    const std::vector<std::wstring> journal = ReadJournal(hall.JournalPath());
    EXPECT_LE(Applies(journal).size(), 1u + Edits);
    // Stopped cleanly: the framework torn down, the log library released last.
    EXPECT_EQ(MorixFactTeardown(), TeardownCalls(journal));
    const std::vector<std::wstring> end = {L"Scribo ReleaseLogObjects", L"Scribo Unloaded"};
    EXPECT_EQ(end, std::vector<std::wstring>(journal.end() - 2, journal.end()));

    HallFiles after = SnapshotHall(hall);
    HallFiles expectedFiles = before;
    expectedFiles[L"\\" + std::wstring(DebugIni)] = ReadBytes(hall / DebugIni);
    ExpectSameFiles(expectedFiles, after, "burst");
    EXPECT_EQ(std::string("[RevuvIrez]\r\nDebuggerSwitchLevel=KeyTrace\r\nFileSwitchLevel=Error\r\n"),
              ReadText(hall / DebugIni));
}

// How an editor puts a saved file in the old one's place.
enum class RenameSave
{
    ReplaceFile, // ReplaceFileW: the old file's name goes to the new one
    MoveAside,   // the old file renamed out of the way, the new one renamed in, the old one deleted
};

// Saves staging as target the editor's way; false, with the last error, when a step fails.
bool SaveByRename(RenameSave kind, const std::wstring& staging, const std::wstring& target,
                  const std::wstring& aside)
{
    if (kind == RenameSave::ReplaceFile)
        return ReplaceFileW(target.c_str(), staging.c_str(), /* lpBackupFileName */ nullptr,
                            /* dwReplaceFlags */ 0, /* lpExclude */ nullptr, /* lpReserved */ nullptr);
    return MoveFileExW(target.c_str(), aside.c_str(), 0) && MoveFileExW(staging.c_str(), target.c_str(), 0) &&
           DeleteFileW(aside.c_str());
}

TEST(FaultInjection, ABurstOfSavesByRenameLosesNoneAndTheLastOneIsAppliedLast)
{
    // Both kinds rename or delete the INI, which the host opens to read its time whenever its folder
    // changes, and which the INI service opens to read it. Neither opener may refuse the rename or the
    // delete: each save must succeed at its first try. (A rename over the INI, MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING, is not a case here: Wine refuses to rename over a file that any process
    // holds open, whatever the sharing, so such saves fail while the host reads; the burst above tries
    // them again.)
    const auto burst = [](RenameSave kind) {
        InstalledHall hall;
        hall.ResealBeforeRun = false;
        const HallFiles before = SnapshotHall(hall);
        std::unique_ptr<Process> host = StartHost(hall);
        ASSERT_EQ(1u, Applies(ReadJournal(hall.JournalPath())).size());

        // Outside the watched folder, as an editor's own files would often be.
        const std::wstring staging = hall / L"staging.ini";
        constexpr int Saves = 500;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        std::map<DWORD, int> failures; // by error
        for (int save = 1; save <= Saves; ++save)
        {
            const std::string text =
                save == Saves ? "[RevuvIrez]\r\nDebuggerSwitchLevel=Error\r\nFileSwitchLevel=KeyTrace\r\n"
                              : std::string("[RevuvIrez]\r\nFileSwitchLevel=") +
                                    (save % 2 ? "Trace" : "Warning") + "\r\n";
            WriteText(staging, text);
            ASSERT_NO_FATAL_FAILURE(
                SetLastWriteTime(staging, FileTimeAfter(now, 10000ull * static_cast<unsigned>(save))));
            const std::wstring aside = hall / (L"RevuvIrezDebug." + std::to_wstring(save) + L".old");
            if (!SaveByRename(kind, staging, hall / DebugIni, aside))
                ++failures[GetLastError()];
            // A save that failed half way is put right, so that the next one finds the INI in its place.
            if (GetFileAttributesW((hall / DebugIni).c_str()) == INVALID_FILE_ATTRIBUTES)
                (void)MoveFileExW(aside.c_str(), (hall / DebugIni).c_str(), 0); // checked by the snapshot
            (void)DeleteFileW(aside.c_str());                                   // checked by the snapshot
        }
        std::string lost;
        for (const auto& [error, count] : failures)
            lost += " " + std::to_string(count) + " with error " + std::to_string(error);
        EXPECT_TRUE(failures.empty()) << "saves that failed:" << lost;

        // The last save is applied, and then nothing more.
        ExpectLastApplyThenClose(hall, *host,
                                 {L"Scribo SetOutputLevel 1 40", L"Scribo SetOutputLevel 0 20",
                                  L"Scribo CloseOutput 1", L"Scribo CloseOutput 0"});

        HallFiles expectedFiles = before;
        expectedFiles[L"\\" + std::wstring(DebugIni)] = ReadBytes(hall / DebugIni);
        ExpectSameFiles(expectedFiles, SnapshotHall(hall), "saves by rename");
        EXPECT_EQ(std::string("[RevuvIrez]\r\nDebuggerSwitchLevel=Error\r\nFileSwitchLevel=KeyTrace\r\n"),
                  ReadText(hall / DebugIni));
    };
    for (const auto& [kind, name] : {std::pair{RenameSave::ReplaceFile, "ReplaceFileW"},
                                     std::pair{RenameSave::MoveAside, "old file moved aside"}})
    {
        SCOPED_TRACE(name);
        burst(kind);
    }
}

// ---- The trust log ---------------------------------------------------------------------------------

TEST(FaultInjection, ATrustLogThatCannotBeWrittenDropsTheLineAndThePromptStillShows)
{
    // One row: its ASSERTs end only this row.
    const auto unwritableTrustLog = [](bool folderMissing, const std::string& name) {
        InstalledHall hall;
        DamageCode(hall / Scribo);
        const std::string earlier = "an earlier line\r\n";
        // Wine lets root write to a read-only file; a reader that lets nobody write makes the file as
        // unwritable as the attribute does on Windows.
        const Hold reader = {hall.TrustLogPath(), GENERIC_READ, FILE_SHARE_READ};
        if (!folderMissing)
        {
            WriteText(hall.TrustLogPath(), earlier);
            ASSERT_TRUE(SetFileAttributesW(hall.TrustLogPath().c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const InstalledHall::Result result = RunUnchanged(hall, name, folderMissing ? nullptr : &reader);

        EXPECT_EQ(1u, result.Prompts.size());
        EXPECT_EQ(HostStartLines(), result.HostLines);
        EXPECT_EQ(LogLibraryRun(hall / Scribo, InstalledApply), LogLibraryCalls(result.Journal));
        if (folderMissing)
        {
            // Nothing is created below AppData: no folder and no file.
            std::vector<std::wstring> names;
            ASSERT_TRUE(ForEachEntry(hall.AppData() + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
                names.push_back(entry.cFileName);
            }));
            EXPECT_TRUE(names.empty()) << Narrow(names.front());
        }
        else
        {
            EXPECT_EQ(earlier, ReadText(hall.TrustLogPath()));
            EXPECT_NE(0u, GetFileAttributesW(hall.TrustLogPath().c_str()) & FILE_ATTRIBUTE_READONLY);
            // So that the temporary folder can be removed.
            EXPECT_TRUE(SetFileAttributesW(hall.TrustLogPath().c_str(), FILE_ATTRIBUTE_NORMAL));
        }
    };
    for (bool folderMissing : {true, false})
    {
        const std::string name = folderMissing ? "trust-log folder missing" : "trust log read-only";
        SCOPED_TRACE(name);
        unwritableTrustLog(folderMissing, name);
    }
}

} // namespace
