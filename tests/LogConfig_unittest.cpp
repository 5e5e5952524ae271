// The debug INI read through the real INI service and applied to a recording log object.
#include "logging/LogConfig.h"
#include "util/UniqueHandle.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// Records every call, in order; switch ids are 100 plus the order of first registration.
class RecordingLog final : public ILog
{
public:
    int __stdcall GetSwitchId(const wchar_t* name) override
    {
        int id = 0;
        for (size_t i = 0; i < Names.size() && id == 0; ++i)
        {
            if (Names[i] == name)
                id = static_cast<int>(100 + i);
        }
        if (id == 0)
        {
            Names.push_back(name);
            id = static_cast<int>(100 + Names.size() - 1);
        }
        Calls.push_back(L"GetSwitchId " + std::wstring(name));
        return id;
    }
    int __stdcall WriteRecord(int switchId, int level, const wchar_t* text) override
    {
        Calls.push_back(L"WriteRecord");
        return 0;
    }
    int __stdcall Flush() override
    {
        Calls.push_back(L"Flush");
        return 0;
    }
    int __stdcall SetSwitchLevel(int output, int switchId, int level) override
    {
        Calls.push_back(L"SetSwitchLevel " + std::to_wstring(output) + L" " + std::to_wstring(switchId) +
                        L" " + std::to_wstring(level));
        return 1;
    }
    int __stdcall SetOutputLevel(int output, int level) override
    {
        Calls.push_back(L"SetOutputLevel " + std::to_wstring(output) + L" " + std::to_wstring(level));
        return 1;
    }
    int __stdcall OpenFileOutput(const wchar_t* path) override
    {
        Calls.push_back(L"OpenFileOutput " + std::wstring(path));
        return 1;
    }
    int __stdcall OpenDebuggerOutput() override
    {
        Calls.push_back(L"OpenDebuggerOutput");
        return 1;
    }
    int __stdcall CloseOutput(int output) override
    {
        Calls.push_back(L"CloseOutput " + std::to_wstring(output));
        return 1;
    }

    std::vector<std::wstring> Calls;

private:
    std::vector<std::wstring> Names;
};

class LogConfigTest : public ::testing::Test
{
protected:
    std::wstring IniPath() const { return Base / L"Config\\Original\\RevuvIrezDebug.ini"; }
    void WriteIni(const std::string& text) { WriteText(IniPath(), text); }

    // One apply, as the binding makes it.
    void Apply()
    {
        FlushConfigCache(Base.Path().c_str());
        if (ApplyLevels(Base.Path().c_str(), &Log))
        {
            EXPECT_EQ(1, ApplyOutputs(Base.Path().c_str(), &Log));
        }
    }

    std::wstring LogFileName()
    {
        wchar_t name[PathCapacityForTests] = {};
        EXPECT_EQ(1, BuildLogFileName(Base.Path().c_str(), name));
        return name;
    }

    static constexpr int PathCapacityForTests = 260;
    TempDir Base;
    RecordingLog Log;
};

TEST(ParseLevel, MatchesTheWordsWithoutRegardToCase)
{
    const struct
    {
        const wchar_t* Text;
        int Level;
    } cases[] = {
        {L"Trace", 10},   {L"TRACE", 10}, {L"tRaCe", 10},  {L"keytrace", 20}, {L"KeyTrace", 20},
        {L"Warning", 30}, {L"error", 40}, {L"None", 50},   {L"traces", 50},   {L"trac", 50},
        {L"", 50},        {nullptr, 50},  {L" trace", 50}, {L"warn", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Level, ParseLevel(c.Text)) << (c.Text != nullptr ? Narrow(c.Text) : "(null)");
}

TEST(ExtractSwitchName, TakesOneToSixtyThreeCharactersWithoutBlanksBeforeTheFirstEquals)
{
    const std::wstring name63(63, L'n');
    const std::wstring name64(64, L'n');
    const struct
    {
        std::wstring Line;
        int Result;
        std::wstring Name;
    } cases[] = {
        {L"Net=Error", 1, L"Net"},       {L"a=b=c", 1, L"a"},          {L"Empty=", 1, L"Empty"},
        {name63 + L"=trace", 1, name63}, {name64 + L"=trace", 0, L""}, {L"=first", 0, L""},
        {L"NoEquals", 0, L""},           {L"my switch=error", 0, L""}, {L"", 0, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Line));
        wchar_t name[SwitchNameCapacity];
        wmemset(name, L'x', SwitchNameCapacity);
        EXPECT_EQ(c.Result, ExtractSwitchName(c.Line.c_str(), name));
        EXPECT_EQ(c.Name, std::wstring(name));
    }
    wchar_t name[SwitchNameCapacity];
    EXPECT_EQ(0, ExtractSwitchName(nullptr, name));
    EXPECT_EQ(0, ExtractSwitchName(L"a=b", nullptr));
}

TEST_F(LogConfigTest, OneApplyCallsTheLogObjectInItsFixedOrder)
{
    const std::string name63(63, 'n');
    const std::string name64(64, 'm');
    WriteIni("[RevuvIrez]\r\n"
             "DebuggerSwitchLevel=warning\r\n"
             "FileSwitchLevel=KEYTRACE\r\n"
             "ScriboDebugger=1\r\n"
             "ScriboFile=2\r\n"
             "[SwitchLevels]\r\n"
             "Net = Error\r\n"
             "Ui=\r\n"
             "my switch=error\r\n"
             "=first\r\n"
             "NoEquals\r\n" +
             name63 + "=tRaCe\r\n" + name64 + "=error\r\n" +
             "Sound=loud\r\n"
             "Net=Trace\r\n");
    Apply();
    const std::vector<std::wstring> expected = {
        L"SetOutputLevel 1 30",     L"SetOutputLevel 0 20",
        L"GetSwitchId Net",         L"SetSwitchLevel 0 100 40",
        L"SetSwitchLevel 1 100 40", L"GetSwitchId Ui",
        L"SetSwitchLevel 0 101 50", // an empty value is no level word
        L"SetSwitchLevel 1 101 50", L"GetSwitchId " + Widen(name63),
        L"SetSwitchLevel 0 102 10", L"SetSwitchLevel 1 102 10",
        L"GetSwitchId Sound",       L"SetSwitchLevel 0 103 50",
        L"SetSwitchLevel 1 103 50",
        L"GetSwitchId Net", // the value is read again by name: the first "Net" line's
        L"SetSwitchLevel 0 100 40", L"SetSwitchLevel 1 100 40",
        L"OpenDebuggerOutput",      L"OpenFileOutput " + LogFileName(),
    };
    EXPECT_EQ(expected, Log.Calls);
}

TEST_F(LogConfigTest, ClosedOutputsAndAMissingIniGiveTheDefaults)
{
    const std::vector<std::wstring> defaults = {
        L"SetOutputLevel 1 50",
        L"SetOutputLevel 0 50",
        L"CloseOutput 1",
        L"CloseOutput 0",
    };
    Apply(); // no INI at all
    EXPECT_EQ(defaults, Log.Calls);

    Log.Calls.clear();
    WriteIni("[RevuvIrez]\r\nScriboDebugger=0\r\nScriboFile=0\r\n[SwitchLevels]\r\n");
    Apply();
    EXPECT_EQ(defaults, Log.Calls);
}

TEST_F(LogConfigTest, ASwitchRemovedBetweenAppliesIsNotResetAndTheFileNameStays)
{
    WriteIni("[RevuvIrez]\r\nScriboFile=1\r\n[SwitchLevels]\r\nNet=error\r\n");
    Apply();
    WriteIni("[RevuvIrez]\r\nScriboFile=1\r\n");
    Log.Calls.clear();
    Apply();
    const std::vector<std::wstring> expected = {
        L"SetOutputLevel 1 50",
        L"SetOutputLevel 0 50",
        L"CloseOutput 1",
        L"OpenFileOutput " + LogFileName(),
    };
    EXPECT_EQ(expected, Log.Calls);
}

TEST_F(LogConfigTest, NothingIsCalledWithoutABaseOrWhenTheIniPathDoesNotFit)
{
    const std::wstring tooLong(250, L'd');
    for (const wchar_t* base : {static_cast<const wchar_t*>(nullptr), L"", tooLong.c_str()})
    {
        SCOPED_TRACE(base == nullptr ? "no base" : "base of " + std::to_string(wcslen(base)) + " characters");
        EXPECT_EQ(0, ApplyLevels(base, &Log));
        EXPECT_EQ(0, ApplyOutputs(base, &Log));
        const FILETIME time = GetConfigFileTime(base);
        EXPECT_EQ(0u, time.dwLowDateTime | time.dwHighDateTime);
        FlushConfigCache(base);
    }
    EXPECT_EQ(0, ApplyLevels(Base.Path().c_str(), nullptr));
    EXPECT_EQ(0, ApplyOutputs(Base.Path().c_str(), nullptr));
    EXPECT_TRUE(Log.Calls.empty());
}

TEST_F(LogConfigTest, TheLogFileNameCarriesTheProcessStartIdAndProgram)
{
    // The creation time, converted on its own way here: the time zone rules of that moment.
    FILETIME creation, exitTime, kernelTime, userTime;
    ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernelTime, &userTime));
    SYSTEMTIME utc, local;
    ASSERT_TRUE(FileTimeToSystemTime(&creation, &utc));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    wchar_t stamp[32];
    swprintf(stamp, 32, L"%04d%02d%02d_%02d%02d%02d_%05lu", local.wYear, local.wMonth, local.wDay,
             local.wHour, local.wMinute, local.wSecond, GetCurrentProcessId());
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring programName = wcsrchr(program, L'\\') + 1;
    programName = programName.substr(0, programName.rfind(L'.'));

    const std::wstring name = LogFileName();
    EXPECT_EQ(Base.Path() + L"\\Config\\Log\\" + stamp + L"_" + programName + L".log", name);
    EXPECT_EQ(name, LogFileName());             // the same for the whole life of the process
    EXPECT_FALSE(FileExists(Base / L"Config")); // the name only; no folder is made
}

TEST_F(LogConfigTest, ALogFileNameThatDoesNotFitLeavesTheBufferEmpty)
{
    // The fixed parts take 32 characters: a base of 227 fits in principle, one of 228 never.
    wchar_t name[260];
    wmemset(name, L'x', 260);
    EXPECT_EQ(0, BuildLogFileName(std::wstring(228, L'b').c_str(), name));
    EXPECT_EQ(std::wstring(), std::wstring(name));

    // 227 characters pass the first test, and the name fits only with a short program name.
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const size_t programLength = wcslen(wcsrchr(program, L'\\') + 1) - 4; // without ".exe"
    const size_t fixedWithProgram = 1 + 11 + 15 + 1 + 5 + 1 + programLength + 4;
    const std::wstring fits(259 - fixedWithProgram, L'b');
    const std::wstring overflows(260 - fixedWithProgram, L'b');
    ASSERT_LT(overflows.size() + 32, 260u);
    EXPECT_EQ(1, BuildLogFileName(fits.c_str(), name));
    EXPECT_EQ(259u, wcslen(name));
    wmemset(name, L'x', 260);
    EXPECT_EQ(0, BuildLogFileName(overflows.c_str(), name));
    EXPECT_EQ(std::wstring(), std::wstring(name));
    EXPECT_EQ(0, BuildLogFileName(nullptr, name));
    EXPECT_EQ(0, BuildLogFileName(fits.c_str(), nullptr));
}

TEST_F(LogConfigTest, ALongNameGivesTheLibraryTheEmptyText)
{
    // A base that joins to a valid INI path but leaves no room for the log file name.
    // The INI path takes 36 characters besides the base, the log file name 38 and the program's name.
    TempDir deep;
    std::wstring base = deep.Path();
    while (base.size() < 180)
        base += L"\\" + std::wstring(20, L'd');
    base += L"\\" + std::wstring(219 - base.size(), L'e');
    ASSERT_EQ(220u, base.size());
    MakeDirs(base + L"\\Config\\Original");
    WriteText(base + L"\\Config\\Original\\RevuvIrezDebug.ini", "[RevuvIrez]\r\nScriboFile=1\r\n");
    ASSERT_EQ(1, ApplyOutputs(base.c_str(), &Log));
    const std::vector<std::wstring> expected = {L"CloseOutput 1", L"OpenFileOutput "};
    EXPECT_EQ(expected, Log.Calls);
}

TEST_F(LogConfigTest, TheIniTimeIsItsLastWriteTimeAndZeroWhileAWriterHoldsIt)
{
    WriteIni("[RevuvIrez]\r\n");
    const FILETIME written = {0x12345678, 0x01D00000};
    ASSERT_NO_FATAL_FAILURE(SetLastWriteTime(IniPath(), written));

    FILETIME time = GetConfigFileTime(Base.Path().c_str());
    EXPECT_EQ(0, CompareFileTime(&written, &time));

    // Opened without write sharing, it cannot be opened beside a writer.
    UniqueHandle writer(CreateFileW(IniPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    time = GetConfigFileTime(Base.Path().c_str());
    EXPECT_EQ(0u, time.dwLowDateTime | time.dwHighDateTime);
    writer.reset();

    ASSERT_TRUE(DeleteFileW(IniPath().c_str()));
    time = GetConfigFileTime(Base.Path().c_str());
    EXPECT_EQ(0u, time.dwLowDateTime | time.dwHighDateTime);
}

TEST_F(LogConfigTest, TheIniTimeIsReadBesideAnEditorThatHoldsItToRenameOrDeleteIt)
{
    // An editor that saves by rename opens the old file with delete access. The host shares that access,
    // so it reads the time beside such an editor, as the editor's rename works beside the host.
    WriteIni("[RevuvIrez]\r\n");
    const FILETIME written = {0x12345678, 0x01D00000};
    ASSERT_NO_FATAL_FAILURE(SetLastWriteTime(IniPath(), written));
    UniqueHandle editor(CreateFileW(IniPath().c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(editor);
    const FILETIME time = GetConfigFileTime(Base.Path().c_str());
    EXPECT_EQ(0, CompareFileTime(&written, &time));
}

} // namespace
