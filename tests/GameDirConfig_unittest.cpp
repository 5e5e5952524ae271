#include "manifest/GameDirConfig.h"

#include <gtest/gtest.h>

using RevuvIrez::GameDirTable;

namespace
{

TEST(GameDirConfig, TakesNameAndDirectoryFromEachConfPathLine)
{
    struct Case
    {
        const wchar_t* Line;
        GameDirTable Expected;
    } cases[] = {
        {L"ConfPath=Chess\\Chess.ini", {{L"chess", L"H:\\Hall\\Chess"}}},
        {L"ConfPath=E:\\\\Games\\\\Chess\\\\Chess.ini", {{L"chess", L"E:\\Games\\Chess"}}},
        {L"ConfPath=E:\\Games\\CHESS\\c.ini\r", {{L"chess", L"E:\\Games\\CHESS"}}}, // CR goes with the name
        {L"ConfPath=\\Games\\Chess\\c.ini", {{L"chess", L"\\Games\\Chess"}}},
        {L"ConfPath=Games\\Chess\\c.ini", {{L"games\\chess", L"H:\\Hall\\Games\\Chess"}}},
        {L"ConfPath=\\\\\\Chess\\c.ini", {{L"chess", L"\\\\Chess"}}}, // three backslashes give two
        {L"confpath=Chess\\c.ini", {}},                               // other case
        {L" ConfPath=Chess\\c.ini", {}},                              // a blank before
        {L"ConfPath=Chess.ini", {}},                                  // no backslash: skipped
        {L"ConfPath=\\c.ini", {}},                                    // no game name: skipped
        {L"ConfPath=", {}},
    };
    for (const Case& c : cases)
    {
        GameDirTable table;
        RevuvIrez::AddGameDirLine(c.Line, L"H:\\Hall", table);
        EXPECT_EQ(c.Expected, table) << testing::PrintToString(std::wstring(c.Line));
    }
}

TEST(GameDirConfig, ReadsEveryLineAndKeepsTheFirstOfANameInAnyCase)
{
    GameDirTable table;
    RevuvIrez::AddGameDirLines(
        L"[Hall]\r\nConfPath=Chess\\c.ini\r\nName=x\nConfPath=E:\\Other\\CHESS\\c.ini\r\n"
        L"ConfPath=Cards\\c.ini",
        L"H:\\Hall", table);
    const GameDirTable expected = {{L"chess", L"H:\\Hall\\Chess"}, {L"cards", L"H:\\Hall\\Cards"}};
    EXPECT_EQ(expected, table);
}

} // namespace
