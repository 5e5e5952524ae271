#include "ProcessManifests.h"

#include "HallDiscovery.h"
#include "ManifestLoader.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h" // PathExists
#include "util/TextPass.h"    // LowerAsciiLetters
#include "util/Timeline.h"

#include <new>
#include <utility>

namespace RevuvIrez
{

GameFolder FindGameFolder(const GameDirTable& games, const std::wstring& name)
{
    GameFolder folder;
    const auto found = games.find(LowerAsciiLetters(name));
    if (found == games.end())
        return folder;
    folder.Listed = true;
    folder.Dir = found->second;
    folder.Exists = PathExists(folder.Dir.c_str()) != 0;
    return folder;
}

GameManifestPass::GameManifestPass(std::wstring hallRoot, FileTrustTable& table) noexcept
    : HallRoot(std::move(hallRoot)), Table(table)
{
}

void GameManifestPass::Begin() noexcept
{
    REVUVIREZ_TIMELINE_SCOPE(GameDirs);
    LoadGameDirTable(HallRoot, Games);
}

bool GameManifestPass::LoadGame(const std::wstring& name)
{
    REVUVIREZ_TIMELINE_SCOPE(GameManifests);
    const GameFolder folder = FindGameFolder(Games, name);
    if (!folder.Listed || !folder.Exists)
        return true;
    if (LoadManifest(folder.Dir.c_str(), GameManifestName, name.c_str(), Table) == 0)
        return true;
    AllGamesLoaded = false;
    return false;
}

ProcessManifestLoad LoadProcessManifests(const std::wstring& searchStart, HallSettingsReader& settings,
                                         FileTrustTable& table) noexcept
{
    return NoThrow(ProcessManifestLoad::OutOfMemory, [&] {
        std::wstring hallRoot;
        REVUVIREZ_TIMELINE_BEGIN(HallManifest);
        const bool hallFound = FindHallRoot(searchStart, hallRoot, table) != 0;
        REVUVIREZ_TIMELINE_END(HallManifest);
        if (!hallFound)
            return ProcessManifestLoad::HallNotFound;
        GameManifestPass games(hallRoot, table);
        settings.ReadHallSettings(hallRoot, games);
        return games.AllLoaded() ? ProcessManifestLoad::Loaded : ProcessManifestLoad::GameNotLoaded;
    });
}

} // namespace RevuvIrez
