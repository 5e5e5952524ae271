// ReadTrustPolicy, the one reader of the trust check's settings for the host and the sealing tool, on
// settings files in temporary folders: what it reads as each program asks, and the switch it names.
#include "trust/TrustPolicy.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// Records the reading's steps: "begin" and each game key's name, each with how many names were read then.
class RecordedSteps final : public TrustPolicySteps
{
public:
    void BeforeGameKeys(const TrustPolicy& policy) override
    {
        Events.push_back(L"begin " + std::to_wstring(policy.GameNames.size()));
    }
    void GameKeyRead(const TrustPolicy& policy, const std::wstring& name) override
    {
        Events.push_back(L"key " + name + L" " + std::to_wstring(policy.GameNames.size()));
        Names.push_back(name);
    }

    std::vector<std::wstring> Events;
    std::vector<std::wstring> Names;
};

TEST(ReadTrustPolicy, ReadsOnlyWhatTheHostReadsAndTheGamesAsEachProgramAsks)
{
    const std::string games = "GameNum=2\r\nGame0=Chess\r\nGame1=\r\nGame2=Poker\r\n";
    const std::vector<std::wstring> twoKeys = {L"begin 0", L"key Chess 1", L"key  2"};
    struct Case
    {
        const char* Name;
        std::string Aux;
        std::string Debug;
        int TraceFlag, Disable, DisableSignCheck, GameCount;
        bool Off;
        std::vector<std::wstring> HostSteps; // as the host reads the game keys
        std::vector<std::wstring> AllSteps;  // as the tool reads them
    } cases[] = {
        {"the game pass", "[FileSignCheck]\r\n" + games, "[REVUVIREZ]\r\nScriboDebugger=1\r\n", 1, 0, 0, 2,
         false, twoKeys, twoKeys},
        {"no settings files", "", "", 0, 0, 0, 0, false, {}, {L"begin 0"}},
        {"no game count", "[FileSignCheck]\r\nGame0=Chess\r\n", "", 0, 0, 0, 0, false, {}, {L"begin 0"}},
        // The host's pass runs, and no key is below the count.
        {"a negative count",
         "[FileSignCheck]\r\nGameNum=-1\r\nGame0=Chess\r\n",
         "",
         0,
         0,
         0,
         -1,
         false,
         {L"begin 0"},
         {L"begin 0"}},
        {"switched off by Disable",
         "[FileSignCheck]\r\nDisable=1\r\n" + games,
         "[REVUVIREZ]\r\nDisableSignCheck=1\r\nScriboDebugger=2\r\n",
         2,
         1,
         0,
         2,
         true,
         {},
         twoKeys},
        {"switched off by DisableSignCheck",
         "[FileSignCheck]\r\n" + games,
         "[REVUVIREZ]\r\nDisableSignCheck=1\r\n",
         0,
         0,
         1,
         2,
         true,
         {},
         twoKeys},
        // DisableSignCheck is not read behind a Disable other than 0.
        {"Disable=2", "[FileSignCheck]\r\nDisable=2\r\n" + games, "[REVUVIREZ]\r\nDisableSignCheck=1\r\n", 0,
         2, 0, 2, false, twoKeys, twoKeys},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TempDir hall;
        const std::wstring aux = hall / L"config\\Dynamic\\AuxClientData.ini";
        const std::wstring debug = hall / L"config\\Original\\RevuvIrezDebug.ini";
        if (!c.Aux.empty())
            WriteText(aux, c.Aux);
        if (!c.Debug.empty())
            WriteText(debug, c.Debug);

        for (const GameKeys keys : {GameKeys::OfTheGamePass, GameKeys::AllCounted})
        {
            SCOPED_TRACE(keys == GameKeys::OfTheGamePass ? "the host's" : "the tool's");
            TrustPolicy policy;
            RecordedSteps steps;
            ReadTrustPolicy(hall.Path(), keys, policy, &steps);
            EXPECT_EQ(hall.Path(), policy.HallRoot);
            EXPECT_EQ(aux, policy.AuxIni);
            EXPECT_EQ(debug, policy.DebugIni);
            EXPECT_EQ(c.TraceFlag, policy.TraceFlag);
            EXPECT_EQ(c.Disable, policy.Disable);
            EXPECT_EQ(c.DisableSignCheck, policy.DisableSignCheck);
            EXPECT_EQ(c.GameCount, policy.GameCount);
            EXPECT_EQ(c.Off, policy.CheckOff());
            EXPECT_EQ(keys == GameKeys::OfTheGamePass ? c.HostSteps : c.AllSteps, steps.Events);
            EXPECT_EQ(steps.Names, policy.GameNames);
        }
    }
}

TEST(TrustPolicy, NamesTheSettingThatSwitchedTheCheckOff)
{
    TrustPolicy policy;
    policy.AuxIni = L"C:\\Hall\\config\\Dynamic\\AuxClientData.ini";
    policy.DebugIni = L"C:\\Hall\\config\\Original\\RevuvIrezDebug.ini";
    struct Case
    {
        int Disable, DisableSignCheck;
        const std::wstring* File;
        const wchar_t* Section;
        const wchar_t* Key;
    } cases[] = {
        {1, 0, &policy.AuxIni, L"FileSignCheck", L"Disable"},
        {1, 1, &policy.AuxIni, L"FileSignCheck", L"Disable"},
        {0, 1, &policy.DebugIni, L"REVUVIREZ", L"DisableSignCheck"},
        {2, 1, nullptr, L"", L""}, // as read, a DisableSignCheck behind Disable=2 would not be
        {0, 2, nullptr, L"", L""},
        {0, 0, nullptr, L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Disable) + " " + std::to_string(c.DisableSignCheck));
        policy.Disable = c.Disable;
        policy.DisableSignCheck = c.DisableSignCheck;
        const TrustSwitch off = policy.OffSwitch();
        EXPECT_EQ(c.File != nullptr ? *c.File : L"", off.File);
        EXPECT_STREQ(c.Section, off.Section);
        EXPECT_STREQ(c.Key, off.Key);
        EXPECT_EQ(c.File != nullptr, policy.CheckOff());
    }
}

} // namespace
