// The installer's merge of a shipped settings file into the user's: every user line stays as it was, and
// the shipped games, keys and sections the user's file lacks come in. Each case gives the user's file, the
// shipped one and the whole expected result, byte for byte.
#include "installer/SettingsMerge.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

struct MergeCase
{
    const char* Name;
    std::string User;
    std::string Shipped;
    std::string Expected;
};

const std::string ShippedConfig = "; The hall's games.\n"
                                  "[Games]\n"
                                  "ConfPath=Chess\\\\Chess.ini\n"
                                  "ConfPath=Go\\\\Go.ini\n";
const std::string ShippedAux = "; Settings of the hall's file trust check.\n"
                               "[FileSignCheck]\n"
                               "; 1 switches the check off.\n"
                               "Disable=0\n"
                               "GameNum=2\n"
                               "Game0=Chess\n"
                               "Game1=Go\n";

const MergeCase MergeCases[] = {
    {"AGameOfTheUpgradeJoinsTheUsersGames",
     "[Games]\nConfPath=Chess\\\\Chess.ini\nConfPath=D:\\\\Mine\\\\Mine.ini\n\n[Other]\nA=1\n", ShippedConfig,
     "[Games]\nConfPath=Chess\\\\Chess.ini\nConfPath=D:\\\\Mine\\\\Mine.ini\nConfPath=Go\\\\Go.ini\n\n[Other]"
     "\nA=1\n"},
    // A game is the folder a line names, as the host reads the lines: "confpath = " is none.
    {"AGameIsTheFolderThatAHostsLineNames", "[games]\nConfPath=CHESS\\Other.ini\nconfpath = Go\\\\Go.ini\n",
     ShippedConfig, "[games]\nConfPath=CHESS\\Other.ini\nConfPath=Go\\\\Go.ini\nconfpath = Go\\\\Go.ini\n"},
    {"TheUsersSwitchStaysAndTheCountGrows", "[FileSignCheck]\nDisable=1\nGameNum=1\nGame0=Chess\nMine=yes\n",
     ShippedAux, "[FileSignCheck]\nDisable=1\nGameNum=2\nGame0=Chess\nGame1=Go\nMine=yes\n"},
    {"TheUsersOwnGameKeepsItsNumber", "[FileSignCheck]\nDisable=0\nGameNum=2\nGame0=Checkers\nGame1=chess\n",
     ShippedAux, "[FileSignCheck]\nDisable=0\nGameNum=3\nGame0=Checkers\nGame1=chess\nGame2=Go\n"},
    {"AGameKeyBeyondTheCountTakesTheNewGame",
     "[FileSignCheck]\nGameNum=1\nGame0=Chess\nGame1=Gone\nDisable=0\n", ShippedAux,
     "[FileSignCheck]\nGameNum=2\nGame0=Chess\nGame1=Go\nDisable=0\n"},
    {"AMissingCountIsNoGame", "[FileSignCheck]\nDisable=1\n", ShippedAux,
     "[FileSignCheck]\nDisable=1\nGame0=Chess\nGame1=Go\nGameNum=2\n"},
    {"AMissingKeyComesWithItsComment",
     "[FileSignCheck]\nGameNum=2\nGame0=Chess\nGame1=Go\n\n; Mine.\n[Mine]\n", ShippedAux,
     "[FileSignCheck]\nGameNum=2\nGame0=Chess\nGame1=Go\n; 1 switches the check off.\nDisable=0\n\n; Mine.\n"
     "[Mine]\n"},
    {"AMissingSectionIsAppendedWhole", "[Games]\nConfPath=Chess\\\\Chess.ini", ShippedAux,
     "[Games]\nConfPath=Chess\\\\Chess.ini\n\n; Settings of the hall's file trust check.\n[FileSignCheck]\n"
     "; 1 switches the check off.\nDisable=0\nGameNum=2\nGame0=Chess\nGame1=Go\n"},
    {"AnEmptyFileGetsTheShippedSections", "", "[A]\nX=1\n[B]\nY=2\n", "[A]\nX=1\n\n[B]\nY=2\n"},
    {"TheUsersLineEndsGoForTheAddedLines", "[Games]\r\nConfPath=Chess\\\\Chess.ini\r\n", ShippedConfig,
     "[Games]\r\nConfPath=Chess\\\\Chess.ini\r\nConfPath=Go\\\\Go.ini\r\n"},
    {"ARepairChangesNoByte", "[FileSignCheck]\r\nDisable=1\r\nGameNum=2\r\nGame0=Go\r\nGame1=Chess",
     ShippedAux, "[FileSignCheck]\r\nDisable=1\r\nGameNum=2\r\nGame0=Go\r\nGame1=Chess"},
    {"ARepeatedKeyIsAList", "[Paths]\nDir=a\n", "[Paths]\nDir=a\nDir=b\nDir=B\n", "[Paths]\nDir=a\nDir=b\n"},
};

// The case's name, for ctest's list.
void PrintTo(const MergeCase& test, std::ostream* out)
{
    *out << test.Name;
}

class SettingsMergeTest : public testing::TestWithParam<MergeCase>
{
};

TEST_P(SettingsMergeTest, KeepsTheUsersLinesAndAddsWhatTheyLack)
{
    const MergeCase& test = GetParam();
    EXPECT_EQ(RevuvIrez::MergeSettings(test.User, test.Shipped), test.Expected);
    // Merging the result again adds nothing: a second upgrade of the same version is a repair.
    EXPECT_EQ(RevuvIrez::MergeSettings(test.Expected, test.Shipped), test.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsMergeTest, testing::ValuesIn(MergeCases),
                         [](const testing::TestParamInfo<MergeCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
