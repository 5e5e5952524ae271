// The manifests of the process, loaded in one step: the hall's, found upward from where the search
// starts, then one for each game that the hall's settings name. The settings themselves are the trust
// check's; they are asked for once the hall's root is known, and each game as its turn comes.
#pragma once

#include "FileTrustTable.h"
#include "GameDirConfig.h"

#include <string>

namespace RevuvIrez
{

// Where the game pass finds a game that the settings name.
struct GameFolder
{
    bool Listed = false; // whether a "ConfPath=" line of config.ini gives the game's name
    std::wstring Dir;    // the folder that line gives, as written; empty when none does
    bool Exists = false; // whether PathExists holds for Dir; asked only of a listed game
};

// The folder of the game named name: its name lower-cased (A-Z only) and looked up in games, then, when
// found, whether the folder exists. Throws std::bad_alloc.
GameFolder FindGameFolder(const GameDirTable& games, const std::wstring& name);

// The game pass over one hall: its game folders, read from config.ini when the pass begins, and the
// manifest of each game named after that.
class GameManifestPass
{
public:
    // A pass over the games of the hall at hallRoot that loads into table.
    GameManifestPass(std::wstring hallRoot, FileTrustTable& table) noexcept;
    GameManifestPass(const GameManifestPass&) = delete;
    GameManifestPass& operator=(const GameManifestPass&) = delete;

    // Reads the game folders from the hall's config.ini; once, before the first game.
    void Begin() noexcept;
    // Loads the manifest of the game named name, with name as its expected tag, when config.ini lists the
    // game and its folder exists; a game it does not find is skipped. false when the manifest does not
    // load. Throws std::bad_alloc.
    bool LoadGame(const std::wstring& name);
    // Whether every game manifest that the pass tried loaded.
    bool AllLoaded() const noexcept { return AllGamesLoaded; }

private:
    std::wstring HallRoot;
    FileTrustTable& Table;
    GameDirTable Games;
    bool AllGamesLoaded = true;
};

// Reads the hall's settings once its root is known, and runs the game pass for the games they name.
class HallSettingsReader
{
public:
    // The manifest of the hall at hallRoot has loaded; games is the pass over its games. Throws
    // std::bad_alloc.
    virtual void ReadHallSettings(const std::wstring& hallRoot, GameManifestPass& games) = 0;

protected:
    ~HallSettingsReader() = default;
};

// How loading the process's manifests went.
enum class ProcessManifestLoad
{
    Loaded,        // the hall's manifest and every game manifest the pass tried
    HallNotFound,  // no folder from the search's start upward holds a hall manifest that loads
    GameNotLoaded, // the hall's manifest loaded, and some game manifest did not
    OutOfMemory,   // memory ran out; the table keeps what was loaded until then
};

// Walks up from searchStart to the hall's root (FindHallRoot), its manifest into table; then has settings
// read the hall's settings and run the game pass. No setting is read where no hall is found.
[[nodiscard]] ProcessManifestLoad LoadProcessManifests(const std::wstring& searchStart,
                                                       HallSettingsReader& settings,
                                                       FileTrustTable& table) noexcept;

} // namespace RevuvIrez
