// The crash report's summary formatted from made-up snapshots: the whole text of one report byte for byte
// (the layout that scripts/symbolize.sh and people read), the exception lines of each kind of exception,
// where an address is placed, the cut-off of a text that does not fit, and the line for Windows.
#include "crash/ReportText.h"
#include "crash/ThrownException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using RevuvIrez::FormatReport;
using RevuvIrez::ModuleRecord;
using RevuvIrez::ReportSnapshot;
using RevuvIrez::ReportText;

namespace
{

constexpr size_t SummarySize = 128 * 1024; // a storage that 512 modules of long paths overflow

ModuleRecord& AddModule(ReportSnapshot& snapshot, ULONG_PTR base, ULONG_PTR size, DWORD timeStamp,
                        const char* version, const wchar_t* path)
{
    ModuleRecord& module = snapshot.Modules.Entries[snapshot.Modules.Count++];
    module.Base = base;
    module.Size = size;
    module.TimeStamp = timeStamp;
    (void)strncpy(module.Version, version, sizeof module.Version - 1);
    (void)wcsncpy(module.Path, path, MAX_PATH - 1);
    return module;
}

void SetDebugId(ModuleRecord& module, const GUID& guid, DWORD age)
{
    module.HasDebugId = true;
    module.DebugGuid = guid;
    module.DebugAge = age;
}

void AddFrame(ReportSnapshot& snapshot, ULONG_PTR address, bool scanned)
{
    RevuvIrez::AddFrame(snapshot.Threads.Entries[0].Frames, address,
                        scanned ? RevuvIrez::FrameSource::Scanned : RevuvIrez::FrameSource::Walked);
}

// A report of a read of address 0 in Kickoff.dll, as the host writes it under Wine.
std::unique_ptr<ReportSnapshot> KickoffReadFault()
{
    auto snapshot = std::make_unique<ReportSnapshot>();
    snapshot->Time = {2026, 12, 3, 30, 19, 19, 16, 598};
    (void)strcpy(snapshot->Host.HostVersion, "1.0.0.0");
    (void)strcpy(snapshot->Host.Windows, "6.1.7601 Service Pack 1, x64");
    snapshot->ProcessId = 280;
    snapshot->ThreadId = 284;
    snapshot->Process.TimesKnown = true;
    snapshot->Process.Started = {2026, 12, 3, 30, 19, 18, 1, 100};
    snapshot->Process.UptimeMs = 75498;
    snapshot->Process.MemoryKnown = true;
    snapshot->Process.WorkingSet = 12 * 1024 * 1024 + 512;
    snapshot->Process.PeakWorkingSet = 20 * 1024 * 1024;
    snapshot->Process.PrivateBytes = 9 * 1024 * 1024;
    (void)wcscpy(snapshot->Process.CommandLine, L"\"Z:\\hall\\RevuvIrezHall.exe\" -Spiel=Z\u00e4hler");
    snapshot->Threads.Count = 1;
    snapshot->Threads.Listed = 1;
    snapshot->Threads.Entries[0].ThreadId = 284;
    snapshot->Threads.Entries[0].Walked = true;
    snapshot->Exception.Code = EXCEPTION_ACCESS_VIOLATION;
    snapshot->Exception.Address = 0x65141715;
    snapshot->Exception.ParameterCount = 2;
    SetDebugId(AddModule(*snapshot, 0x00400000, 0xdb000, 0, "1.0.0.0", L"Z:\\hall\\RevuvIrezHall.exe"),
               {0x3f2504e0, 0x4f89, 0x11d3, {0x9a, 0x0c, 0x03, 0x05, 0xe8, 0x2c, 0x33, 0x01}}, 1);
    SetDebugId(AddModule(*snapshot, 0x65140000, 0x30000, 0x63f14e2b, "-", L"Z:\\hall\\Kickoff.dll"),
               {0x0000ab12, 0x0c0d, 0x00e0, {0x00, 0x01, 0xf0, 0x0f, 0x10, 0x00, 0xff, 0xa0}}, 0x2a);
    // Headers that could not be read: the module holds no address.
    AddModule(*snapshot, 0x7bc00000, 0, 0, "-", L"C:\\windows\\system32\\ntdll.dll");
    AddModule(*snapshot, 0x10000000, 0x1000, 0, "2.5.0.1", L"Z:\\hall\\Spiele\\Z\u00e4hler.dll");
    AddFrame(*snapshot, 0x65141715, false);
    AddFrame(*snapshot, 0x6515dc55, false);
    AddFrame(*snapshot, 0x00401771, false);
    AddFrame(*snapshot, 0x7bc00010, false);
    AddFrame(*snapshot, 0x10000abc, true);
    AddFrame(*snapshot, 0x6514abcd, true);
    return snapshot;
}

std::string Format(const ReportSnapshot& snapshot, size_t capacity = SummarySize)
{
    std::vector<char> storage(capacity);
    ReportText text(storage.data(), storage.size());
    FormatReport(snapshot, text);
    return std::string(text.Data(), text.Length());
}

// The lines of text from the one that begins with first up to the stack, without it.
std::string Between(const std::string& text, const std::string& first, const std::string& end)
{
    const size_t from = text.find(first);
    if (from == std::string::npos)
        return "(no line " + first + ")";
    return text.substr(from, text.find(end, from) - from);
}

TEST(ReportText, AReportReadsAsTheHostHasAlwaysWrittenIt)
{
    EXPECT_EQ(
        Format(*KickoffReadFault()),
        "RevuvIrezHall crash report\n"
        "Report format: 2\n"
        "Time: 2026-12-30 19:19:16.598 UTC\n"
        "Host version: 1.0.0.0\n"
        "Windows: 6.1.7601 Service Pack 1, x64\n"
        "Process: 280, thread 284\n"
        "Started: 2026-12-30 19:18:01.100 UTC, uptime 75.498 s\n"
        "Command line: \"Z:\\hall\\RevuvIrezHall.exe\" -Spiel=Z\xc3\xa4hler\n"
        "Memory: working set 12288 KiB (peak 20480 KiB), private bytes 9216 KiB\n"
        "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION\n"
        "Address: 0x65141715\n"
        "Access: read of address 0x00000000\n"
        "Module: Kickoff.dll+0x1715\n"
        "Trust check:\n"
        "  State: not recorded\n"
        "Faulting thread 284:\n"
        "  #0 Kickoff.dll+0x1715\n"
        "  #1 Kickoff.dll+0x1dc55\n"
        "  #2 RevuvIrezHall.exe+0x1771\n"
        "  #3 0x7bc00010\n"
        "  #4 Z\xc3\xa4hler.dll+0xabc (scanned)\n"
        "  #5 Kickoff.dll+0xabcd (scanned)\n"
        "  (frames without a mark were walked; those marked scanned are code addresses found on the stack "
        "where the walk ended, and may be stale)\n"
        "Other threads: 0\n"
        "Modules:\n"
        "  0x00400000 0x000db000 00000000 1.0.0.0 3F2504E04F8911D39A0C0305E82C33011 "
        "Z:\\hall\\RevuvIrezHall.exe\n"
        "  0x65140000 0x00030000 63f14e2b - 0000AB120C0D00E00001F00F1000FFA02A Z:\\hall\\Kickoff.dll\n"
        "  0x7bc00000 0x00000000 00000000 - - C:\\windows\\system32\\ntdll.dll\n"
        "  0x10000000 0x00001000 00000000 2.5.0.1 - Z:\\hall\\Spiele\\Z\xc3\xa4hler.dll\n");
}

TEST(ReportText, EachKindOfExceptionHasItsLines)
{
    struct Case
    {
        DWORD Code;
        bool Signal;
        DWORD ParameterCount;
        ULONG_PTR Kind;
        const char* Lines; // from the exception line to the module line
    };
    const Case cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, false, 2, 1,
         "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION\nAddress: 0x65141715\n"
         "Access: write of address 0x00000024\n"},
        {EXCEPTION_ACCESS_VIOLATION, false, 2, 8,
         "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION\nAddress: 0x65141715\n"
         "Access: execution of address 0x00000024\n"},
        {EXCEPTION_IN_PAGE_ERROR, false, 3, 0,
         "Exception: 0xc0000006 EXCEPTION_IN_PAGE_ERROR\nAddress: 0x65141715\n"
         "Access: read of address 0x00000024\n"},
        // Without both parameters there is nothing to say of the access.
        {EXCEPTION_ACCESS_VIOLATION, false, 1, 0,
         "Exception: 0xc0000005 EXCEPTION_ACCESS_VIOLATION\nAddress: 0x65141715\n"},
        // Only the two memory exceptions say what was accessed.
        {EXCEPTION_BREAKPOINT, false, 2, 0,
         "Exception: 0x80000003 EXCEPTION_BREAKPOINT\nAddress: 0x65141715\n"},
        {EXCEPTION_STACK_OVERFLOW, false, 2, 1,
         "Exception: 0xc00000fd EXCEPTION_STACK_OVERFLOW\nAddress: 0x65141715\n"},
        {0xC0000409, false, 0, 0, "Exception: 0xc0000409 STATUS_STACK_BUFFER_OVERRUN\nAddress: 0x65141715\n"},
        {0xC06D007E, false, 1, 0,
         "Exception: 0xc06d007e delay-load: module not found\nAddress: 0x65141715\n"},
        // What a throw of MSVC's C++ run time raises, which has no name here.
        {0xE06D7363, false, 3, 0, "Exception: 0xe06d7363 (unnamed)\nAddress: 0x65141715\n"},
        {0x40000015, true, 0, 0, "Exception: SIGABRT (abort), reported as 0x40000015\nAddress: 0x65141715\n"},
    };
    for (const Case& c : cases)
    {
        auto snapshot = KickoffReadFault();
        snapshot->Exception.Code = c.Code;
        snapshot->Exception.Signal = c.Signal;
        snapshot->Exception.ParameterCount = c.ParameterCount;
        snapshot->Exception.Parameters[0] = c.Kind;
        snapshot->Exception.Parameters[1] = 0x24;
        EXPECT_EQ(Between(Format(*snapshot), "Exception: ", "Module: "), c.Lines) << std::hex << c.Code;
    }
}

TEST(ReportText, AnAddressIsPlacedInTheModuleWhoseImageHoldsIt)
{
    struct Case
    {
        ULONG_PTR Address;
        const char* Module; // the module line
    };
    const Case cases[] = {
        {0x65140000, "Module: Kickoff.dll+0x0\n"},
        {0x6516ffff, "Module: Kickoff.dll+0x2ffff\n"},
        {0x65170000, "Module: 0x65170000\n"}, // just past the image
        {0x6513ffff, "Module: 0x6513ffff\n"},
        {0x7bc00000, "Module: 0x7bc00000\n"}, // a module of no known size
        {0x20000000, "Module: name-only.dll+0x10\n"},
        {0x30000004, "Module: +0x4\n"}, // a module the system could not name
    };
    for (const Case& c : cases)
    {
        auto snapshot = KickoffReadFault();
        AddModule(*snapshot, 0x1ffffff0, 0x1000, 0, "-", L"name-only.dll");
        AddModule(*snapshot, 0x30000000, 0x1000, 0, "-", L"");
        snapshot->Exception.Address = c.Address;
        EXPECT_EQ(Between(Format(*snapshot), "Module: ", "Trust check:"), c.Module) << std::hex << c.Address;
    }
}

// The debug id keys a build in a symbol store, so each field keeps its leading zeros, in its own byte
// order, and only the age goes without them.
TEST(ReportText, ADebugIdIsTheGuidsFieldsInFullThenTheAgeWithoutLeadingZeros)
{
    struct Case
    {
        GUID Guid;
        DWORD Age;
        const char* Id;
    };
    const Case cases[] = {
        {{0x00000001, 0x0002, 0x0003, {0, 0, 0, 0, 0, 0, 0, 4}}, 0, "000000010002000300000000000000040"},
        {{0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
         0xffffffff,
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}},
         0x10,
         "123456789ABCDEF00123456789ABCDEF10"},
    };
    for (const Case& c : cases)
    {
        auto snapshot = KickoffReadFault();
        snapshot->Modules.Count = 0;
        SetDebugId(AddModule(*snapshot, 0x10000000, 0x1000, 0, "-", L"a b.dll"), c.Guid, c.Age);
        const std::string text = Format(*snapshot);
        EXPECT_EQ(text.substr(text.find("Modules:\n")),
                  std::string("Modules:\n  0x10000000 0x00001000 00000000 - ") + c.Id + " a b.dll\n");
    }
}

TEST(ReportText, AStackWithoutScannedFramesHasNoNoteUnderIt)
{
    auto snapshot = KickoffReadFault();
    snapshot->Threads.Entries[0].Frames = {};
    AddFrame(*snapshot, 0x65141715, false);
    AddFrame(*snapshot, 0x6515dc55, false);
    EXPECT_EQ(Between(Format(*snapshot), "Faulting thread", "Other threads:"),
              "Faulting thread 284:\n  #0 Kickoff.dll+0x1715\n  #1 Kickoff.dll+0x1dc55\n");
}

// 512 modules of long paths take more than 128 KiB: the text stops there, whole up to the last byte that
// fits, and nothing is written past it.
TEST(ReportText, ATextThatDoesNotFitIsCutAtTheEndOfItsStorage)
{
    auto snapshot = KickoffReadFault();
    std::wstring path = L"C:\\" + std::wstring(240, L'm') + L".dll";
    while (snapshot->Modules.Count < RevuvIrez::MaxReportModules)
        AddModule(*snapshot, 0x70000000 + snapshot->Modules.Count * 0x10000, 0x10000, 0, "1.2.3.4",
                  path.c_str());
    const std::string whole = Format(*snapshot, 4 * SummarySize);
    ASSERT_GT(whole.size(), SummarySize);
    EXPECT_EQ(Format(*snapshot), whole.substr(0, SummarySize - 1));

    std::vector<char> storage(64, '#');
    ReportText text(storage.data(), 48);
    FormatReport(*snapshot, text);
    EXPECT_EQ(std::string(text.Data(), text.Length()), whole.substr(0, 47));
    EXPECT_EQ(std::string(storage.begin() + 47, storage.end()), std::string(17, '#'));
}

TEST(ReportText, WindowsIsNamedByItsVersionServicePackAndProcessor)
{
    struct Case
    {
        DWORD Major, Minor, Build;
        const wchar_t* ServicePack;
        WORD Architecture;
        const char* Expected;
    };
    const Case cases[] = {
        {6, 1, 7601, L"Service Pack 1", PROCESSOR_ARCHITECTURE_AMD64, "6.1.7601 Service Pack 1, x64"},
        {10, 0, 19045, L"", PROCESSOR_ARCHITECTURE_INTEL, "10.0.19045 , x86"},
        {10, 0, 22631, L"", PROCESSOR_ARCHITECTURE_ARM64, "10.0.22631 , arm64"},
        {5, 2, 3790, L"Service Pack 2", PROCESSOR_ARCHITECTURE_IA64, "5.2.3790 Service Pack 2, other"},
        {6, 1, 7600, L"Paquete de servicio \u00f1", PROCESSOR_ARCHITECTURE_INTEL,
         "6.1.7600 Paquete de servicio \xc3\xb1, x86"},
    };
    for (const Case& c : cases)
    {
        RevuvIrez::WindowsVersion version;
        version.Info.dwMajorVersion = c.Major;
        version.Info.dwMinorVersion = c.Minor;
        version.Info.dwBuildNumber = c.Build;
        (void)wcsncpy(version.Info.szCSDVersion, c.ServicePack, 127);
        version.ProcessorArchitecture = c.Architecture;
        char described[128];
        memset(described, '#', sizeof described);
        RevuvIrez::DescribeWindows(version, described, sizeof described);
        EXPECT_STREQ(described, c.Expected);
    }

    // A service pack text of all 128 characters is cut to the line's size, and the line ends there.
    RevuvIrez::WindowsVersion version;
    version.Info.dwMajorVersion = 6;
    version.Info.dwMinorVersion = 1;
    version.Info.dwBuildNumber = 7601;
    std::fill(std::begin(version.Info.szCSDVersion), std::end(version.Info.szCSDVersion) - 1, L'\u00e9');
    char described[128];
    memset(described, '#', sizeof described);
    RevuvIrez::DescribeWindows(version, described, sizeof described);
    EXPECT_EQ(strlen(described), sizeof described - 1);
    EXPECT_EQ(std::string(described, 9), "6.1.7601 ");
}

} // namespace

namespace
{

// A stack of count frames: the first three distinct, then the address of the third over and over (a
// recursion), and the outermost three distinct again; with distinctMiddle, each middle frame differs.
void AddStack(RevuvIrez::FrameList& frames, int count, bool distinctMiddle)
{
    frames = {};
    for (int n = 0; n < count; ++n)
    {
        ULONG_PTR address = 0x65141000 + 0x10 * static_cast<ULONG_PTR>(n < 3 ? n : 2);
        if (n >= count - 3)
            address = 0x00401000 + static_cast<ULONG_PTR>(count - n);
        else if (distinctMiddle && n >= 3)
            address = 0x65150000 + static_cast<ULONG_PTR>(n);
        RevuvIrez::AddFrame(frames, address, RevuvIrez::FrameSource::Walked);
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; from = end + 1, end = text.find('\n', from))
        lines.push_back(text.substr(from, end - from));
    return lines;
}

} // namespace

// A stack deeper than the frames kept: its first frames, a line that counts those left out (a recursion
// says so), then its outermost frames under their own numbers, down to the thread's start.
TEST(ReportText, ALongStackKeepsItsFirstAndItsOutermostFramesAndCountsThoseBetween)
{
    struct Case
    {
        int Count;
        bool DistinctMiddle;
        const char* Collapse; // the line after the first frames, or null for none
    };
    const Case cases[] = {
        {RevuvIrez::MaxReportFrames, false, nullptr},
        {RevuvIrez::MaxReportFrames + 1, false, "  ... 1 frames repeated ..."},
        {3800, false, "  ... 3736 frames repeated ..."},
        {3800, true, "  ... 3736 frames left out ..."},
    };
    for (const Case& c : cases)
    {
        auto snapshot = KickoffReadFault();
        AddStack(snapshot->Threads.Entries[0].Frames, c.Count, c.DistinctMiddle);
        const std::vector<std::string> lines =
            Lines(Between(Format(*snapshot), "Faulting thread 284:\n", "Other threads:"));
        ASSERT_EQ(lines.size(), static_cast<size_t>(RevuvIrez::MaxReportFrames + (c.Collapse ? 2 : 1)))
            << c.Count;
        EXPECT_EQ(lines[1], "  #0 Kickoff.dll+0x1000");
        EXPECT_EQ(lines[3], "  #2 Kickoff.dll+0x1020");
        const std::string& afterFirst = lines[RevuvIrez::FirstFramesKept + 1];
        if (c.Collapse != nullptr)
        {
            EXPECT_EQ(afterFirst, c.Collapse) << c.Count;
        }
        else
        {
            EXPECT_EQ(afterFirst.rfind("  #40 ", 0), 0u) << afterFirst;
        }
        EXPECT_EQ(lines.back(), "  #" + std::to_string(c.Count - 1) + " RevuvIrezHall.exe+0x1001") << c.Count;
        EXPECT_EQ(lines[lines.size() - 3], "  #" + std::to_string(c.Count - 3) + " RevuvIrezHall.exe+0x1003");
    }
}

// Every thread in the snapshot's order, the faulting one first under its own heading, a thread that could
// not be read said so, and the count of the others and of those not listed.
TEST(ReportText, EachThreadHasItsSectionTheFaultingOneFirst)
{
    auto snapshot = KickoffReadFault();
    RevuvIrez::ThreadList& threads = snapshot->Threads;
    threads.Count = 3;
    threads.Listed = 5;
    threads.Entries[1].ThreadId = 300;
    threads.Entries[1].Walked = true;
    RevuvIrez::AddFrame(threads.Entries[1].Frames, 0x65142000, RevuvIrez::FrameSource::Walked);
    RevuvIrez::AddFrame(threads.Entries[1].Frames, 0x00401800, RevuvIrez::FrameSource::Scanned);
    threads.Entries[2].ThreadId = 12;
    threads.Entries[2].Walked = false;
    EXPECT_EQ(
        Between(Format(*snapshot), "  (frames without", "Modules:"),
        "  (frames without a mark were walked; those marked scanned are code addresses found on the stack "
        "where the walk ended, and may be stale)\n"
        "Other threads: 4\n"
        "Thread 300:\n"
        "  #0 Kickoff.dll+0x2000\n"
        "  #1 RevuvIrezHall.exe+0x1800 (scanned)\n"
        "  (frames without a mark were walked; those marked scanned are code addresses found on the stack "
        "where the walk ended, and may be stale)\n"
        "Thread 12: (could not be read)\n"
        "(2 more threads not listed)\n");

    threads.ListFailed = true;
    threads.Count = 1;
    threads.Listed = 0;
    EXPECT_EQ(Between(Format(*snapshot), "Other threads:", "Modules:"),
              "Other threads: not listed (the system's list of threads could not be read)\n");
}

// Frames walked from the call of a throw, after the walk ended in the run time, come under a line that says
// so; an escaped exception names its type, whose run time threw it, its message and where it was taken.
TEST(ReportText, AnEscapedExceptionNamesItsTypeItsMessageAndTheWalkFromItsThrow)
{
    struct Case
    {
        RevuvIrez::ThrownSource Source;
        const char* Type;
        const char* Message; // null for none
        const char* Lines;
    };
    const Case cases[] = {
        {RevuvIrez::ThrownSource::ExceptionHeader, "St13runtime_error", "stand-in fault",
         "C++ exception: std::runtime_error (St13runtime_error), thrown in the run time of Kickoff.dll\n"
         "Message: stand-in fault\n"
         "Taken: from the run time's header of the exception, found on the faulting thread's stack after "
         "abort()\n"},
        {RevuvIrez::ThrownSource::ExceptionHeader, "N9RevuvIrez4Game5ErrorE", nullptr,
         "C++ exception: RevuvIrez::Game::Error (N9RevuvIrez4Game5ErrorE), thrown in the run time of "
         "Kickoff.dll\n"
         "Message: (none taken: not a type whose message layout is known)\n"
         "Taken: from the run time's header of the exception, found on the faulting thread's stack after "
         "abort()\n"},
        {RevuvIrez::ThrownSource::TerminateHandler, "i", nullptr,
         "C++ exception: i (i), thrown in the run time of Kickoff.dll\n"
         "Message: (none taken: not a std::exception)\n"
         "Taken: in the host's terminate handler, before abort()\n"},
    };
    for (const Case& c : cases)
    {
        auto snapshot = KickoffReadFault();
        snapshot->Exception.Signal = true;
        snapshot->Exception.Code = RevuvIrez::AbortExceptionCode;
        snapshot->Thrown.Source = c.Source;
        (void)strcpy(snapshot->Thrown.TypeName, c.Type);
        snapshot->Thrown.HasMessage = c.Message != nullptr;
        (void)strcpy(snapshot->Thrown.Message, c.Message != nullptr ? c.Message : "");
        snapshot->Thrown.TypeInfo = 0x65160000;
        EXPECT_EQ(Between(Format(*snapshot), "C++ exception: ", "Trust check:"), c.Lines) << c.Type;
    }

    auto snapshot = KickoffReadFault();
    RevuvIrez::FrameList& frames = snapshot->Threads.Entries[0].Frames;
    frames = {};
    RevuvIrez::AddFrame(frames, 0x00401771, RevuvIrez::FrameSource::Walked);
    RevuvIrez::AddFrame(frames, 0x65141715, RevuvIrez::FrameSource::FromThrow);
    RevuvIrez::AddFrame(frames, 0x65141800, RevuvIrez::FrameSource::FromThrow);
    EXPECT_EQ(
        Between(Format(*snapshot), "Faulting thread 284:\n", "Other threads:"),
        "Faulting thread 284:\n"
        "  #0 RevuvIrezHall.exe+0x1771\n"
        "  (the run time's frames between the throw and abort() keep no frame pointer; the walk goes on "
        "from the call of the throw)\n"
        "  #1 Kickoff.dll+0x1715\n"
        "  #2 Kickoff.dll+0x1800\n");
}

// The trust check's record: how far it came, its hall, what switched it off, its manifest and games, and
// each library with its verdict and the prompt's answer.
TEST(ReportText, TheTrustCheckIsDescribedFromItsRecord)
{
    auto trust = std::make_unique<RevuvIrez::TrustState>();
    auto snapshot = KickoffReadFault();
    snapshot->Trust = trust.get();
    EXPECT_EQ(Between(Format(*snapshot), "Trust check:", "Faulting thread"),
              "Trust check:\n  State: not run\n");

    trust->Setup = static_cast<int>(RevuvIrez::TrustSetup::Loaded);
    (void)wcscpy(trust->HallRoot, L"Z:\\Halle");
    trust->PolicyRead = true;
    trust->Records = 57;
    (void)wcscpy(trust->Games[0].Name, L"Chess");
    trust->Games[0].Loaded = true;
    (void)wcscpy(trust->Games[1].Name, L"Poker");
    trust->GameCount = 2;
    struct Library
    {
        const wchar_t* Path;
        RevuvIrez::TrustVerdict Verdict;
        int Answer;
    };
    const Library libraries[] = {
        {L"Z:\\Halle\\Common\\Scribo.dll", RevuvIrez::TrustVerdict::Matched, -1},
        {L"Z:\\Halle\\MorixFact.dll", RevuvIrez::TrustVerdict::Mismatch, 1},
        {L"Z:\\Halle\\Z\u00e4hler.dll", RevuvIrez::TrustVerdict::AnalyzeFailed, 0},
        {L"C:\\windows\\system32\\gdiplus.dll", RevuvIrez::TrustVerdict::NotListed, -1},
        {L"Z:\\Halle\\Common\\Scribo.dll", RevuvIrez::TrustVerdict::VerifiedBefore, -1},
        {L"Z:\\Halle\\fabrik2.dll", RevuvIrez::TrustVerdict::Checking, -1},
    };
    int count = 0;
    for (const Library& library : libraries)
    {
        (void)wcscpy(trust->Libraries[count].Path, library.Path);
        (void)wcscpy(trust->Libraries[count].CallerTag, L"Caller");
        trust->Libraries[count].Verdict = static_cast<int>(library.Verdict);
        trust->Libraries[count].PromptAnswer = library.Answer;
        ++count;
    }
    trust->LibraryCount = RevuvIrez::MaxTrustedLibraries + 2; // two more than are named
    for (int i = count; i < RevuvIrez::MaxTrustedLibraries; ++i)
        (void)wcscpy(trust->Libraries[i].Path, L"Z:\\Halle\\x.dll");
    const std::string text = Format(*snapshot);
    EXPECT_EQ(Between(text, "Trust check:", "  Library: Z:\\Halle\\x.dll"),
              "Trust check:\n"
              "  State: ran\n"
              "  Hall: Z:\\Halle\n"
              "  Switch: on (Disable=0, DisableSignCheck=0)\n"
              "  Manifest: Z:\\Halle\\RevuvIrezSeal.dat (57 records with the games')\n"
              "  Game: Chess, loaded or not installed\n"
              "  Game: Poker, did not load\n"
              "  Library: Z:\\Halle\\Common\\Scribo.dll {Caller}: matched\n"
              "  Library: Z:\\Halle\\MorixFact.dll {Caller}: failed (MD5 mismatch); the damaged-files prompt "
              "returned 1 (go on)\n"
              "  Library: Z:\\Halle\\Z\xc3\xa4hler.dll {Caller}: failed (not a readable PE image); the "
              "damaged-files prompt returned 0 (OK)\n"
              "  Library: C:\\windows\\system32\\gdiplus.dll {Caller}: not listed in the manifests\n"
              "  Library: Z:\\Halle\\Common\\Scribo.dll {Caller}: checked before\n"
              "  Library: Z:\\Halle\\fabrik2.dll {Caller}: being checked at the fault\n");
    EXPECT_NE(text.find("  (2 more libraries checked)\nFaulting thread 284:\n"), std::string::npos) << text;

    struct Switch
    {
        RevuvIrez::TrustOffSwitch Off;
        const char* Line;
    };
    const Switch switches[] = {
        {RevuvIrez::TrustOffSwitch::AuxDisable,
         "  Switch: off by \\config\\Dynamic\\AuxClientData.ini [FileSignCheck] Disable=1\n"},
        {RevuvIrez::TrustOffSwitch::DebugSignCheckOff,
         "  Switch: off by \\config\\Original\\RevuvIrezDebug.ini [REVUVIREZ] DisableSignCheck=1\n"},
    };
    for (const Switch& s : switches)
    {
        trust->OffSwitch = s.Off;
        EXPECT_EQ(Between(Format(*snapshot), "  Switch:", "  Manifest:"), s.Line);
    }

    trust->Setup = static_cast<int>(RevuvIrez::TrustSetup::HallNotFound);
    trust->HallPromptAnswer = 1;
    trust->PolicyRead = false;
    trust->GameCount = 0;
    trust->LibraryCount = 0;
    EXPECT_EQ(
        Between(Format(*snapshot), "Trust check:", "Faulting thread"),
        "Trust check:\n  State: ran, no hall manifest found; the damaged-files prompt returned 1 (go on)\n");
}

// The type names the report makes readable, and those it leaves as they are.
TEST(ReportText, ATypeNameIsDemangledInItsCommonForms)
{
    struct Case
    {
        const char* Mangled;
        const char* Readable;
    };
    const Case cases[] = {
        {"St13runtime_error", "std::runtime_error"},
        {"St9bad_alloc", "std::bad_alloc"},
        {"N9RevuvIrez5ErrorE", "RevuvIrez::Error"},
        {"NSt8ios_base7failureE", "std::ios_base::failure"},
        {"5Error", "Error"},
        {"i", "i"},                                 // a builtin type
        {"St6vectorIiSaIiEE", "St6vectorIiSaIiEE"}, // a template
        {"N9RevuvIrez5Error", "N9RevuvIrez5Error"}, // no end
        {"9Err", "9Err"},                           // shorter than its length
        {"5Error1", "5Error1"},                     // more after the name
    };
    for (const Case& c : cases)
    {
        char readable[64];
        RevuvIrez::DemangleTypeName(c.Mangled, readable, sizeof readable);
        EXPECT_STREQ(readable, c.Readable) << c.Mangled;
    }
    char small[8];
    RevuvIrez::DemangleTypeName("St13runtime_error", small, sizeof small);
    EXPECT_STREQ(small, "std::ru");
}

// The process's lines where the system could not give its times or its memory, and a command line far
// longer than a path, converted a piece at a time with no pair of UTF-16 halves split between pieces.
TEST(ReportText, TheProcessLinesSayWhatIsNotKnownAndKeepALongCommandLineWhole)
{
    auto snapshot = KickoffReadFault();
    snapshot->Process.TimesKnown = false;
    snapshot->Process.MemoryKnown = false;
    EXPECT_EQ(Between(Format(*snapshot), "Started: ", "Exception: "),
              "Started: unknown\nCommand line: \"Z:\\hall\\RevuvIrezHall.exe\" -Spiel=Z\xc3\xa4hler\nMemory: "
              "unknown\n");

    // U+1F3B2 (a die) is a pair of halves in UTF-16 and 4 bytes in UTF-8. A piece holds an odd number of
    // units, so a line of them alone has a pair across the end of the first piece; after a letter, not.
    for (const bool letterFirst : {false, true})
    {
        std::wstring commandLine = letterFirst ? L"a" : L"";
        std::string expected = letterFirst ? "a" : "";
        for (int i = 0; i < 1500; ++i)
        {
            commandLine += L"\U0001F3B2";
            expected += "\xf0\x9f\x8e\xb2";
        }
        (void)wcscpy(snapshot->Process.CommandLine, commandLine.c_str());
        EXPECT_EQ(Between(Format(*snapshot), "Command line: ", "Memory: "),
                  "Command line: " + expected + "\n")
            << letterFirst;
    }
}
