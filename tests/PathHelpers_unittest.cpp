#include "util/PathHelpers.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace RevuvIrez;

namespace
{

TEST(JoinPath, PutsOneBackslashBetweenUnlessTheBaseEndsInOne)
{
    struct Case
    {
        const wchar_t* Base;
        const wchar_t* Relative;
        const wchar_t* Expected;
    } cases[] = {
        {L"C:\\Hall", L"Common\\Scribo.dll", L"C:\\Hall\\Common\\Scribo.dll"},
        {L"C:\\Hall\\", L"Common\\Scribo.dll", L"C:\\Hall\\Common\\Scribo.dll"},
        {L"C:\\Hall", L"/Config/x.ini", L"C:\\Hall\\/Config/x.ini"}, // the relative text is not examined
        {L"C:\\Hall/", L"x.ini", L"C:\\Hall/\\x.ini"},               // only a backslash counts
        {L"", L"x.ini", L"\\x.ini"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(TestHarness::Narrow(std::wstring(c.Base) + L" + " + c.Relative));
        wchar_t buffer[PathCapacity] = {};
        EXPECT_EQ(1, JoinPath(c.Base, c.Relative, buffer, PathCapacity));
        EXPECT_STREQ(c.Expected, buffer);
    }
}

TEST(JoinPath, FailsWithAReportWhenTheResultDoesNotFit)
{
    TestHarness::DebugCapture capture;
    wchar_t buffer[8] = {};
    EXPECT_EQ(0, JoinPath(L"C:\\Hall", L"x.ini", buffer, 8));
    EXPECT_EQ(0, JoinPath(nullptr, L"x", buffer, 8));
    EXPECT_EQ(0, JoinPath(L"C:", nullptr, buffer, 8));
    EXPECT_EQ(0, JoinPath(L"C:", L"x", buffer, 0));
    capture.Sync();
    EXPECT_EQ(std::vector<std::string>{"SmartStringFormat Overflow! Result:C:\\Hall"},
              capture.Lines(GetCurrentProcessId()));
}

TEST(IsRelativePath, ColonsAndLeadingBackslashesMakeAPathAbsolute)
{
    struct Case
    {
        const wchar_t* Path;
        int Expected;
    } cases[] = {
        {L"C:\\Hall", 0},  {L"C:Hall", 0},    {L"\\Hall\\x", 0}, {L"\\\\srv\\share", 0}, {L"Common\\x:y", 0},
        {L"Common\\x", 1}, {L"/Config/x", 1}, {L"", 1},          {nullptr, 1},           {L".\\x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, IsRelativePath(c.Path)) << (c.Path ? TestHarness::Narrow(c.Path) : "(null)");
}

TEST(ProgramDirectory, IsTheExecutablesFolderWithoutATrailingBackslash)
{
    const std::wstring expected = TestHarness::ExeDir();
    EXPECT_EQ(expected, GetExeDir());
    EXPECT_EQ(expected, std::wstring(GetModuleDir()));
    EXPECT_EQ(&GetExeDir(), &GetExeDir()); // one cached record
}

TEST(ResolvePath, PlacesRelativePathsInTheExecutablesFolder)
{
    const std::wstring exeDir = TestHarness::ExeDir();
    wchar_t buffer[PathCapacity] = {};
    ASSERT_EQ(1, ResolvePath(L"Common\\x.dll", buffer, PathCapacity));
    EXPECT_EQ(exeDir + L"\\Common\\x.dll", buffer);
    ASSERT_EQ(1, ResolvePath(nullptr, buffer, PathCapacity));
    EXPECT_EQ(exeDir, buffer);
    ASSERT_EQ(1, ResolvePath(L"D:\\elsewhere\\x.dll", buffer, PathCapacity));
    EXPECT_STREQ(L"D:\\elsewhere\\x.dll", buffer);

    // A relative path is cut silently; an absolute one that does not fit is refused.
    wchar_t small[8] = {};
    EXPECT_EQ(1, ResolvePath(L"x.dll", small, 8));
    EXPECT_EQ(exeDir.substr(0, 7), small);
    EXPECT_EQ(0, MakeModulePath(L"x", small, 1));
    TestHarness::DebugCapture capture;
    EXPECT_EQ(0, ResolvePath(L"C:\\0123456789", small, 8));
}

TEST(PathExists, FindsFilesAndFoldersRelativeToTheExecutable)
{
    TestHarness::TempDir temp;
    TestHarness::WriteText(temp / L"present.txt", "x");
    EXPECT_EQ(1, PathExists((temp / L"present.txt").c_str()));
    EXPECT_EQ(1, PathExists(temp.Path().c_str()));
    EXPECT_EQ(0, PathExists((temp / L"absent.txt").c_str()));

    const std::wstring exeName = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring full(path);
        return full.substr(full.rfind(L'\\') + 1);
    }();
    EXPECT_EQ(1, PathExists(exeName.c_str()));
    EXPECT_EQ(1, PathExists(nullptr)); // the executable's folder itself

    TestHarness::DebugCapture capture; // the too-long path reports through StringCheck
    const std::wstring tooLong = temp.Path() + L"\\" + std::wstring(PathCapacity, L'a');
    EXPECT_EQ(0, PathExists(tooLong.c_str()));
}

TEST(GetParentDir, CutsAtTheLaterOfTheLastBackslashAndSlash)
{
    const std::wstring exeDir = TestHarness::ExeDir();
    struct Case
    {
        std::wstring Path;
        int Expected;
        std::wstring Parent;
    } cases[] = {
        {L"C:\\Hall\\/Config/Original/RevuvIrezDebug.ini", 1, L"C:\\Hall\\/Config/Original"},
        {L"C:\\Hall\\Config\\x.ini", 1, L"C:\\Hall\\Config"},
        {L"C:\\a/b\\c", 1, L"C:\\a/b"},
        {L"\\name.ini", 0, L""}, // the text before the only separator is empty
        {L"C:name", 0, L""},
        {L"Config\\x.ini", 1, exeDir + L"\\Config"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(TestHarness::Narrow(c.Path));
        wchar_t buffer[PathCapacity] = {};
        EXPECT_EQ(c.Expected, GetParentDir(c.Path.c_str(), buffer, PathCapacity));
        EXPECT_EQ(c.Parent, buffer);
    }
}

} // namespace
