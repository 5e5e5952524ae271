// ReadHallLayout, the sealing tool's view of a hall, against the host's trust check on the same hall: on a
// table of halls in temporary folders (switches, games, odd spellings of the root, of the settings' keys
// and of config.ini's paths), the files that the check would verify are the files that the layout says it
// verifies.
#include "manifest/HallDiscovery.h" // GameManifestName, HallManifestName
#include "tools/seal/HallLayout.h"
#include "trust/DamagedFilesPrompt.h" // DamagedFilesPromptCaption
#include "trust/FileTrustCheck.h"

#include "ManifestFixtures.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// Replaces every "{name}" in text by value.
std::string Fill(std::string text, const std::string& name, const std::string& value)
{
    const std::string mark = "{" + name + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// text with each backslash written count times.
std::string Repeated(const std::string& text, size_t count)
{
    std::string result;
    for (char unit : text)
        result.append(unit == '\\' ? count : 1, unit);
    return result;
}

// The 8.3 form of an existing path.
std::wstring ShortForm(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    EXPECT_NE(0u, GetShortPathNameW(path.c_str(), shortPath, MAX_PATH)) << Narrow(path);
    EXPECT_NE(path, std::wstring(shortPath)) << "no 8.3 form";
    return shortPath;
}

// Whether two paths name one file or folder, as the file system identifies it (volume and file index), so
// that no rule of either program's for spelling paths comes into the comparison.
bool SameFile(const std::wstring& left, const std::wstring& right)
{
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::wstring* paths[2] = {&left, &right};
    for (int i = 0; i < 2; ++i)
    {
        const RevuvIrez::UniqueHandle file(CreateFileW(paths[i]->c_str(), /* dwDesiredAccess */ 0,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                                       nullptr));
        if (!file || !GetFileInformationByHandle(file.get(), &info[i]))
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// How a program is given the hall's root.
enum class Spelling
{
    AsIs,
    ForwardSlashes,
    DoubledSeparators,
    ShortForm,
};

// path as spelling writes it.
std::wstring Spelled(const std::wstring& path, Spelling spelling)
{
    std::wstring spelled = path;
    switch (spelling)
    {
    case Spelling::AsIs:
        break;
    case Spelling::ForwardSlashes:
        std::replace(spelled.begin(), spelled.end(), L'\\', L'/');
        break;
    case Spelling::DoubledSeparators:
        for (size_t at = spelled.find(L'\\', 3); at != std::wstring::npos; at = spelled.find(L'\\', at + 2))
            spelled.insert(at, 1, L'\\');
        break;
    case Spelling::ShortForm:
        spelled = ShortForm(path);
        break;
    }
    return spelled;
}

// The long form of an existing path.
std::wstring LongPath(const std::wstring& path)
{
    wchar_t longPath[MAX_PATH] = {};
    EXPECT_NE(0u, GetLongPathNameW(path.c_str(), longPath, MAX_PATH)) << Narrow(path);
    return longPath;
}

// The libraries of a policy hall, relative to its top folder.
const std::wstring Scribo = L"The Hall\\Common\\Scribo.dll";
const std::wstring Unlisted = L"The Hall\\Common\\Unlisted.dll";
const std::wstring Chess = L"The Hall\\Chess\\Chess.dll";
const std::wstring Poker = L"The Hall\\Poker\\Poker.dll";
const std::wstring Cards = L"Other Games\\Cards\\Cards.dll";

// A hall on disk: "The Hall" with its manifest of Common\Scribo.dll, the games Chess and Poker in it and
// Cards in a folder beside it, each game's folder with a manifest of its one library, as the sealing tool
// writes them; and the settings and config.ini as a row types them.
class PolicyHall
{
public:
    PolicyHall()
    {
        for (const std::wstring* library : {&Scribo, &Unlisted, &Chess, &Poker, &Cards})
            CopyFileTo(ExeDir() + L"\\Kickoff.dll", Top() + L"\\" + *library);
        ManifestFixtures::WriteSealedManifest(Hall(), HallManifestName, HallManifestTag,
                                              {L"Common\\Scribo.dll"});
        for (const wchar_t* game : {L"The Hall\\Chess", L"The Hall\\Poker", L"Other Games\\Cards"})
        {
            const std::wstring name = std::wstring(game).substr(std::wstring(game).rfind(L'\\') + 1);
            ManifestFixtures::WriteSealedManifest(Top() + L"\\" + game, GameManifestName, name,
                                                  {name + L".dll"});
        }
    }

    // The top folder in its long form, as both programs have it.
    std::wstring Top() const { return LongForm; }
    std::wstring Hall() const { return Top() + L"\\The Hall"; }
    std::wstring AuxIni() const { return Hall() + L"\\config\\Dynamic\\AuxClientData.ini"; }
    std::wstring DebugIni() const { return Hall() + L"\\config\\Original\\RevuvIrezDebug.ini"; }

    // Writes the settings and config.ini as typed; empty text writes no file. In config, {cards} stands for
    // the Cards folder's path, {cards\\} and {cards\\\\} for it with each backslash written twice and four
    // times, {cards/} with forward slashes and {cards83} for its 8.3 form.
    void Write(const std::string& aux, const std::string& debug, std::string config) const
    {
        if (!aux.empty())
            WriteText(AuxIni(), aux);
        if (!debug.empty())
            WriteText(DebugIni(), debug);
        const std::wstring cards = Top() + L"\\Other Games\\Cards";
        const std::string text = Narrow(cards); // the test folders' paths are ASCII
        config = Fill(config, "cards\\\\\\\\", Repeated(text, 4));
        config = Fill(config, "cards\\\\", Repeated(text, 2));
        config = Fill(config, "cards/", Narrow(Spelled(cards, Spelling::ForwardSlashes)));
        config = Fill(config, "cards83", Narrow(Spelled(cards, Spelling::ShortForm)));
        WriteText(Hall() + L"\\config.ini", Fill(config, "cards", text));
    }

    // The libraries that the manifest in folder lists, relative to the top; none when no manifest of the hall
    // lies there.
    std::vector<std::wstring> ListedIn(const std::wstring& folder) const
    {
        const std::pair<const wchar_t*, const std::wstring*> manifests[] = {{L"The Hall", &Scribo},
                                                                            {L"The Hall\\Chess", &Chess},
                                                                            {L"The Hall\\Poker", &Poker},
                                                                            {L"Other Games\\Cards", &Cards}};
        for (const auto& manifest : manifests)
        {
            if (SameFile(folder, Top() + L"\\" + manifest.first))
                return {*manifest.second};
        }
        return {};
    }

private:
    TempDir Folder;
    std::wstring LongForm = LongPath(Folder.Path());
};

std::vector<std::wstring> Sorted(std::vector<std::wstring> files)
{
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// The host's side: the libraries its trust check would verify once its first check has run.
std::vector<std::wstring> HostVerifies(const PolicyHall& hall, const std::wstring& searchStart)
{
    FileTrustCheck check(searchStart);
    {
        BoxAnswerer answerer(DamagedFilesPromptCaption, IDCANCEL);
        EXPECT_EQ(1, check.Check((hall.Hall() + L"\\Missing.dll").c_str(), L"Agreement"));
        EXPECT_TRUE(answerer.Boxes().empty()) << "every manifest of the hall loads";
    }
    std::vector<std::wstring> verified;
    for (const std::wstring* library : {&Scribo, &Unlisted, &Chess, &Poker, &Cards})
    {
        if (check.WouldVerify((hall.Top() + L"\\" + *library).c_str()))
            verified.push_back(*library);
    }
    return Sorted(verified);
}

// The tool's side: the libraries that the manifests in the folders of its layout list, where the layout
// says the host checks them.
std::vector<std::wstring> ToolSaysVerified(const PolicyHall& hall, const HallLayout& layout)
{
    if (layout.CheckSwitchedOff)
        return {};
    std::vector<std::wstring> verified = hall.ListedIn(layout.Root);
    for (const CheckedGame& game : layout.Games)
    {
        if (game.Exists && game.HostFindsFiles)
        {
            const std::vector<std::wstring> listed = hall.ListedIn(game.FullDir);
            verified.insert(verified.end(), listed.begin(), listed.end());
        }
    }
    return Sorted(verified);
}

// Which setting switched the check off.
enum class Off
{
    No,
    ByAux,
    ByDebug,
};

const std::string OneGame = "[FileSignCheck]\r\nGameNum=1\r\nGame0=Chess\r\n";
const std::string AllGamesConfig = "ConfPath=Chess\\\\Chess.ini\r\nConfPath=Poker\\\\Poker.ini\r\n"
                                   "ConfPath={cards}\\Cards.ini\r\n";

struct HallRow
{
    const char* Name;
    std::string Aux;
    std::string Debug;
    std::vector<std::wstring> Verified; // by hand: the libraries the host verifies
    Off OffBy = Off::No;
    std::string Config = AllGamesConfig;
    Spelling ToolRoot = Spelling::AsIs;  // how the tool is given the root
    Spelling HostStart = Spelling::AsIs; // where the host's hall search starts: its executable's folder
};

// The halls of the comparison.
const HallRow Rows[] = {
    // The switches, with one game.
    {"no settings files", "", "", {Scribo}},
    {"Disable=1", OneGame + "Disable=1\r\n", "", {}, Off::ByAux},
    {"DisableSignCheck=1",
     OneGame + "Disable=0\r\n",
     "[REVUVIREZ]\r\nDisableSignCheck=1\r\n",
     {},
     Off::ByDebug},
    {"both switches", OneGame + "Disable=1\r\n", "[REVUVIREZ]\r\nDisableSignCheck=1\r\n", {}, Off::ByAux},
    {"Disable=2 hides DisableSignCheck=1",
     OneGame + "Disable=2\r\n",
     "[REVUVIREZ]\r\nDisableSignCheck=1\r\n",
     {Scribo, Chess}},
    {"Disable=-1 hides DisableSignCheck=1",
     OneGame + "Disable=-1\r\n",
     "[REVUVIREZ]\r\nDisableSignCheck=1\r\n",
     {Scribo, Chess}},
    {"Disable=\" 1\"", OneGame + "Disable= 1\r\n", "", {}, Off::ByAux},
    {"Disable=01", OneGame + "Disable=01\r\n", "", {}, Off::ByAux},
    {"DisableSignCheck=\" 1\" with Disable=0",
     OneGame + "Disable=0\r\n",
     "[REVUVIREZ]\r\nDisableSignCheck= 1\r\n",
     {},
     Off::ByDebug},
    {"DisableSignCheck=2", OneGame, "[REVUVIREZ]\r\nDisableSignCheck=2\r\n", {Scribo, Chess}},
    {"trace on, check on", OneGame, "[REVUVIREZ]\r\nScriboDebugger=1\r\n", {Scribo, Chess}},
    {"switch keys in other cases",
     "[filesigncheck]\r\nGAMENUM=1\r\ngame0=Chess\r\nDISABLE=1\r\n",
     "",
     {},
     Off::ByAux},
    {"debug switch in other cases", OneGame, "[revuvirez]\r\ndisablesigncheck=1\r\n", {}, Off::ByDebug},
    // The games.
    {"GameNum=0 with game keys", "[FileSignCheck]\r\nGameNum=0\r\nGame0=Chess\r\n", "", {Scribo}},
    {"several",
     "[FileSignCheck]\r\nGameNum=3\r\nGame0=Chess\r\nGame1=Poker\r\nGame2=Cards\r\n",
     "",
     {Scribo, Chess, Poker, Cards}},
    {"a count larger than the keys",
     "[FileSignCheck]\r\nGameNum=5\r\nGame0=Chess\r\nGame3=Cards\r\n",
     "",
     {Scribo, Chess, Cards}},
    {"a negative count", "[FileSignCheck]\r\nGameNum=-1\r\nGame0=Chess\r\n", "", {Scribo}},
    {"a name given twice",
     "[FileSignCheck]\r\nGameNum=3\r\nGame0=Cards\r\nGame1=CARDS\r\nGame2=Chess\r\n",
     "",
     {Scribo, Chess, Cards}},
    {"names and keys in other cases",
     "[FILESIGNCHECK]\r\ngamenum=2\r\nGAME0=cHESS\r\ngame1=CARDS\r\n",
     "",
     {Scribo, Chess, Cards}},
    {"an empty name", "[FileSignCheck]\r\nGameNum=2\r\nGame0=\r\nGame1=Poker\r\n", "", {Scribo, Poker}},
    {"a name that config.ini does not list",
     "[FileSignCheck]\r\nGameNum=2\r\nGame0=Golf\r\nGame1=Chess\r\n",
     "",
     {Scribo, Chess}},
    {"a name whose folder is missing",
     "[FileSignCheck]\r\nGameNum=2\r\nGame0=Darts\r\nGame1=Chess\r\n",
     "",
     {Scribo, Chess},
     Off::No,
     AllGamesConfig + "ConfPath=Darts\\Darts.ini\r\n"},
    {"a ConfPath line in another case",
     "[FileSignCheck]\r\nGameNum=1\r\nGame0=Chess\r\n",
     "",
     {Scribo},
     Off::No,
     "confpath=Chess\\Chess.ini\r\n"},
    {"games while the check is off",
     "[FileSignCheck]\r\nGameNum=2\r\nGame0=Chess\r\nGame1=Cards\r\nDisable=1",
     "",
     {},
     Off::ByAux},
    // Odd spellings of the root and of config.ini's paths.
    {"the tool given forward slashes",
     OneGame,
     "",
     {Scribo, Chess},
     Off::No,
     AllGamesConfig,
     Spelling::ForwardSlashes},
    {"the tool given doubled separators",
     OneGame,
     "",
     {Scribo, Chess},
     Off::No,
     AllGamesConfig,
     Spelling::DoubledSeparators},
    {"both given the root's 8.3 form",
     OneGame,
     "",
     {Scribo, Chess},
     Off::No,
     AllGamesConfig,
     Spelling::ShortForm,
     Spelling::ShortForm},
    {"config.ini's doubled backslashes",
     "[FileSignCheck]\r\nGameNum=1\r\nGame0=Cards\r\n",
     "",
     {Scribo, Cards},
     Off::No,
     "ConfPath={cards\\\\}\\\\Cards.ini\r\n"},
    // After "\\" is read as "\", one doubled separator is left in the folder as the host has it.
    {"config.ini's quadrupled backslashes",
     "[FileSignCheck]\r\nGameNum=1\r\nGame0=Cards\r\n",
     "",
     {Scribo},
     Off::No,
     "ConfPath={cards\\\\\\\\}\\\\Cards.ini\r\n"},
    {"config.ini's forward slashes",
     "[FileSignCheck]\r\nGameNum=1\r\nGame0=Cards\r\n",
     "",
     {Scribo},
     Off::No,
     "ConfPath={cards/}\\Cards.ini\r\n"},
    {"config.ini's 8.3 form",
     "[FileSignCheck]\r\nGameNum=1\r\nGame0=Cards\r\n",
     "",
     {Scribo},
     Off::No,
     "ConfPath={cards83}\\Cards.ini\r\n"},
};

TEST(HallLayout, TheHostVerifiesWhatTheLayoutSaysOnEveryHallOfTheTable)
{
    DebugCapture turn; // a box of another test's, found by its caption, must not be answered here
    TempDir appData;   // the trust log of a row that goes wrong
    ASSERT_TRUE(SetEnvironmentVariableW(L"AppData", appData.Path().c_str()));
    for (const HallRow& row : Rows)
    {
        SCOPED_TRACE(row.Name);
        PolicyHall hall;
        hall.Write(row.Aux, row.Debug, row.Config);

        const std::vector<std::wstring> host = HostVerifies(hall, Spelled(hall.Hall(), row.HostStart));
        const HallLayout layout = ReadHallLayout(Spelled(hall.Hall(), row.ToolRoot));
        EXPECT_EQ(host, ToolSaysVerified(hall, layout));
        EXPECT_EQ(Sorted(row.Verified), host);

        const std::wstring expectedOff =
            row.OffBy == Off::ByAux ? hall.AuxIni() : (row.OffBy == Off::ByDebug ? hall.DebugIni() : L"");
        EXPECT_EQ(row.OffBy != Off::No, layout.CheckSwitchedOff);
        EXPECT_TRUE(expectedOff.empty() ? layout.SwitchedOffBy.empty()
                                        : SameFile(layout.SwitchedOffBy, expectedOff))
            << Narrow(layout.SwitchedOffBy);
    }
}

} // namespace

namespace
{

// A file in a game's folder inside another game's belongs to the inner game, whose GameSeal.dat lists it.
TEST(HallLayout, AFileBelongsToTheGameOfTheDeepestFolderThatHoldsIt)
{
    TempDir root;
    MakeDirs(root / L"Games\\Inner");
    WriteText(root / L"config.ini",
              "[Games]\r\nConfPath=Games\\\\g.ini\r\nConfPath=Games\\\\Inner\\\\i.ini\r\n");
    WriteText(root / L"config\\Dynamic\\AuxClientData.ini",
              "[FileSignCheck]\r\nGameNum=2\r\nGame0=Games\r\nGame1=Games\\Inner\r\n");
    const HallLayout layout = ReadHallLayout(root.Path());
    const struct
    {
        const wchar_t* File;
        const wchar_t* Game; // null: the hall's
    } cases[] = {
        {L"c.dll", nullptr},
        {L"Games\\a.dll", L"Games"},
        {L"Games\\Inner\\b.dll", L"Games\\Inner"},
        {L"Games\\Inner2\\d.dll", L"Games"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.File));
        const CheckedGame* game = GameHolding(layout, layout.Root + L"\\" + c.File);
        ASSERT_EQ(c.Game == nullptr, game == nullptr);
        if (game != nullptr)
        {
            EXPECT_EQ(c.Game, game->Name);
        }
    }
}

} // namespace
