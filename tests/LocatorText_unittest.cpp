#include "framework/LocatorText.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace RevuvIrez;
using TestHarness::Narrow;

namespace
{

TEST(TrimComponentValue, DropsOnlyLeadingAndTrailingBlanksAndTabs)
{
    struct Case
    {
        const wchar_t* Raw;
        int Capacity;
        int Expected;
        const wchar_t* Result;
    } cases[] = {
        {L"C:\\Program Files\\Hall\\MorixFact.dll", 260, 1, L"C:\\Program Files\\Hall\\MorixFact.dll"},
        {L" \t C:\\Program Files\\Hall\\MorixFact.dll \t ", 260, 1,
         L"C:\\Program Files\\Hall\\MorixFact.dll"},
        {L"one two three", 260, 1, L"one two three"},
        {L"a \t b  ", 260, 1, L"a \t b"},
        {L" \t  ", 260, 1, L""},
        {L"", 260, 1, L""},
        {L"  1  ", 10, 1, L"1"},
        {L"123456789", 10, 1, L"123456789"},
        {L"  123456789  ", 10, 1, L"123456789"}, // blanks do not count against the capacity
        {L"1234567890", 10, 0, L""},             // too long: refused, not cut
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + Narrow(c.Raw) + "\" in " + std::to_string(c.Capacity));
        wchar_t buffer[260];
        wmemset(buffer, L'#', 260);
        EXPECT_EQ(c.Expected, TrimComponentValue(c.Raw, buffer, c.Capacity));
        EXPECT_STREQ(c.Result, buffer);
    }
}

TEST(JoinWithFileDir, PlacesTheTailInTheBaseFilesDirectory)
{
    struct Case
    {
        const wchar_t* Base;
        const wchar_t* Tail;
        int Expected;
        const wchar_t* Result;
    } cases[] = {
        {L"C:\\Hall\\Morix.ini", L"MorixFact.dll", 1, L"C:\\Hall\\MorixFact.dll"},
        {L"C:\\Hall\\Morix.ini", L"", 1, L"C:\\Hall\\"},
        {L"C:\\Hall\\Morix.ini", L"lib\\x.dll", 1, L"C:\\Hall\\lib\\x.dll"},
        {L"C:/Hall/cfg/Morix.ini", L"x.dll", 1, L"C:/Hall/cfg/x.dll"},     // forward slashes only
        {L"C:\\Hall\\cfg/Other.ini", L"x.dll", 1, L"C:\\Hall\\cfg/x.dll"}, // the later separator wins
        {L"C:/Hall\\cfg\\Other.ini", L"x.dll", 1, L"C:/Hall\\cfg\\x.dll"},
        {L"Morix.ini", L"x.dll", 1, L"Morix.ini\\x.dll"}, // no separator: the whole base and one
        {L"", L"x.dll", 0, L""},                          // never "\x.dll" at the drive's root
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Base) + " + " + Narrow(c.Tail));
        wchar_t buffer[PathCapacity];
        wmemset(buffer, L'#', PathCapacity);
        EXPECT_EQ(c.Expected, JoinWithFileDir(c.Base, c.Tail, buffer, PathCapacity));
        EXPECT_STREQ(c.Result, buffer);
    }
}

TEST(JoinWithFileDir, GivesNothingRatherThanAPartialPath)
{
    const std::wstring dir = L"C:\\" + std::wstring(240, L'd') + L"\\";
    const std::wstring base = dir + L"Morix.ini";
    wchar_t buffer[PathCapacity];

    const std::wstring fits(PathCapacity - 1 - dir.size(), L'f');
    EXPECT_EQ(1, JoinWithFileDir(base.c_str(), fits.c_str(), buffer, PathCapacity));
    EXPECT_EQ(dir + fits, buffer);

    const std::wstring tooLong = fits + L"x";
    wmemset(buffer, L'#', PathCapacity);
    EXPECT_EQ(0, JoinWithFileDir(base.c_str(), tooLong.c_str(), buffer, PathCapacity));
    EXPECT_STREQ(L"", buffer);

    // The directory alone does not fit a small destination: the tail does not become the whole path.
    EXPECT_EQ(0, JoinWithFileDir(L"C:\\Hall\\Morix.ini", L"x.dll", buffer, 8));
    EXPECT_STREQ(L"", buffer);
}

TEST(PrefixDefaultPath, PutsANonBlankPrefixAndOneBackslashBeforeTheValue)
{
    struct Case
    {
        std::wstring Prefix;
        std::wstring Value;
        int Expected;
        std::wstring Result;
    } cases[] = {
        {L"lib", L"MorixFact.dll", 1, L"lib\\MorixFact.dll"},
        {L"C:\\Libs", L"MorixFact.dll", 1, L"C:\\Libs\\MorixFact.dll"},
        {L"C:\\Libs\\", L"MorixFact.dll", 1, L"C:\\Libs\\\\MorixFact.dll"}, // no separator merged
        {L"  lib", L"x.dll", 1, L"  lib\\x.dll"},                           // the prefix as read
        {L"", L"MorixFact.dll", 1, L"MorixFact.dll"},
        {L" \t ", L"MorixFact.dll", 1, L"MorixFact.dll"},
        {L"lib", L"", 1, L"lib\\"},
        {std::wstring(250, L'p'), L"12345678", 1, std::wstring(250, L'p') + L"\\12345678"}, // 259 characters
        // Too long: nothing, never "\MorixFact.dll" at the drive's root nor the prefix without the value.
        {std::wstring(259, L'p'), L"x.dll", 0, L""},
        {std::wstring(250, L'p'), L"123456789", 0, L""},
        {L"", std::wstring(260, L'v'), 0, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.Prefix) + " + " + Narrow(c.Value));
        wchar_t buffer[PathCapacity];
        wmemset(buffer, L'#', PathCapacity);
        EXPECT_EQ(c.Expected, PrefixDefaultPath(c.Prefix.c_str(), c.Value.c_str(), buffer));
        EXPECT_EQ(c.Result, buffer);
    }
}

TEST(DecideRedirect, KeepsJoinsOrFollowsTheCurrentFile)
{
    struct Case
    {
        const wchar_t* Value;
        RedirectStep Step;
        const wchar_t* Result;
    } cases[] = {
        {L"", RedirectStep::Final, L"C:\\Hall\\Morix.ini"},
        {L" \t ", RedirectStep::Final, L"C:\\Hall\\Morix.ini"},
        {L"cfg\\Other.ini", RedirectStep::Final, L"C:\\Hall\\cfg\\Other.ini"},
        {L"/cfg/Other.ini", RedirectStep::Final, L"C:\\Hall\\/cfg/Other.ini"}, // a leading slash is relative
        {L"D:\\Other.ini", RedirectStep::Follow, L"D:\\Other.ini"},
        {L"\\\\server\\share\\Other.ini", RedirectStep::Follow, L"\\\\server\\share\\Other.ini"},
        {L"  D:\\Other.ini", RedirectStep::Follow, L"  D:\\Other.ini"}, // taken whole as read
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + Narrow(c.Value) + "\"");
        wchar_t buffer[PathCapacity];
        EXPECT_EQ(c.Step, DecideRedirect(L"C:\\Hall\\Morix.ini", c.Value, buffer, PathCapacity));
        EXPECT_STREQ(c.Result, buffer);
    }

    wchar_t buffer[PathCapacity];
    const std::wstring deep = L"C:\\" + std::wstring(250, L'd') + L"\\Morix.ini";
    EXPECT_EQ(RedirectStep::Failed, DecideRedirect(deep.c_str(), L"cfg\\Other.ini", buffer, PathCapacity));
    EXPECT_STREQ(L"", buffer);
}

} // namespace
