#include "HallLayout.h"

#include "ConsoleText.h" // PrintError

#include "framework/ComponentLibraryPath.h"
#include "logging/LogDllHelper.h"      // LogLibraryRelativePath
#include "manifest/FileTrustKey.h"     // TrustKeyPrefix
#include "manifest/HallDiscovery.h"    // LoadGameDirTable
#include "manifest/ProcessManifests.h" // FindGameFolder
#include "trust/TrustLookup.h"
#include "trust/TrustPolicy.h"
#include "util/PathHelpers.h" // PathCapacity
#include "util/TextPass.h"    // LowerAsciiLetters

#include <windows.h> // GetFullPathNameW, GetLongPathNameW, CompareStringOrdinal

#include <set>

namespace RevuvIrez
{

std::wstring FullPathName(const std::wstring& path)
{
    std::wstring full(PathCapacity, L'\0');
    for (;;)
    {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0)
            return path;
        if (length < full.size())
        {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

std::wstring FullLongPath(const std::wstring& path)
{
    std::wstring full = FullPathName(path);
    std::wstring longForm(full.size() + 1, L'\0');
    for (;;)
    {
        const DWORD length =
            GetLongPathNameW(full.c_str(), &longForm[0], static_cast<DWORD>(longForm.size()));
        if (length == 0)
            break; // a folder that does not exist (yet) keeps its full form
        if (length < longForm.size())
        {
            longForm.resize(length);
            full = longForm;
            break;
        }
        longForm.resize(length);
    }
    if (full.size() > 2 && full.back() == L'\\')
        full.pop_back();
    return full;
}

bool SamePath(const std::wstring& left, const std::wstring& right) noexcept
{
    return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), /* bIgnoreCase */ TRUE) == CSTR_EQUAL;
}

bool IsBelow(const std::wstring& path, const std::wstring& folder) noexcept
{
    if (path.size() < folder.size())
        return false;
    if (CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                             static_cast<int>(folder.size()), /* bIgnoreCase */ TRUE) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

namespace
{
HostLibrary FindHostLibrary(const std::wstring& file)
{
    HostLibrary library;
    library.File = file;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    library.Exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (library.Exists)
        library.Key = HostLookupKey(file);
    return library;
}

// The host's two checked libraries below the executable's folder root, the hall's root.
std::vector<HostLibrary> FindHostLibraries(const std::wstring& root)
{
    std::vector<HostLibrary> libraries;
    libraries.push_back(FindHostLibrary(root + L"\\" + LogLibraryRelativePath));
    // The locator's own rules: the redirect chain from Morix.ini, its "DLL" value, ".dll" where
    // LoadLibraryW adds it. Where they give no file, the host loads no framework library.
    const std::wstring start = root + L"\\" + ComponentConfigFile;
    wchar_t configFile[PathCapacity] = {};
    wchar_t libraryPath[PathCapacity] = {};
    if (start.size() < PathCapacity && ResolveConfigFile(start.c_str(), configFile, PathCapacity) &&
        ResolveLibraryPath(configFile, libraryPath) && MakeLoadedLibraryPath(libraryPath))
        libraries.push_back(FindHostLibrary(libraryPath));
    return libraries;
}
} // namespace

std::wstring HostLookupKey(const std::wstring& path)
{
    return TrustLookupOf(path.c_str()).Key();
}

namespace
{
// The games the settings name, in their order, each with its folder as the host's game pass finds it. A
// name given again is left out: the host loads that manifest again, into records it holds already.
std::vector<CheckedGame> FindCheckedGames(const TrustPolicy& policy, const GameDirTable& table)
{
    std::vector<CheckedGame> games;
    std::set<std::wstring> seen;
    for (const std::wstring& name : policy.GameNames)
    {
        if (name.empty() || !seen.insert(LowerAsciiLetters(name)).second)
            continue; // an empty name names no game
        CheckedGame game;
        game.Name = name;
        const GameFolder folder = FindGameFolder(table, name);
        if (folder.Listed)
        {
            game.Dir = folder.Dir;
            game.FullDir = FullLongPath(game.Dir);
            game.Exists = folder.Exists;
            // The loader keys a record by the folder as written; the lookup takes a file's long path.
            game.HostFindsFiles =
                game.Exists && TrustKeyPrefix(game.Dir) == HostLookupKey(game.FullDir) + L"\\";
        }
        games.push_back(game);
    }
    return games;
}
} // namespace

const CheckedGame* GameHolding(const HallLayout& layout, const std::wstring& file) noexcept
{
    // A game's folder inside another's holds its own files: the deepest folder is the file's game.
    const CheckedGame* holding = nullptr;
    for (const CheckedGame& game : layout.Games)
    {
        if (game.Exists && IsBelow(file, game.FullDir) &&
            (holding == nullptr || game.FullDir.size() > holding->FullDir.size()))
            holding = &game;
    }
    return holding;
}

std::vector<HostLibrary> HallManifestLibraries(const HallLayout& layout)
{
    std::vector<HostLibrary> libraries;
    for (const HostLibrary& library : layout.HostLibraries)
    {
        if (!library.Exists)
            continue; // the host loads nothing from there, so nothing there can be damaged
        if (const CheckedGame* game = GameHolding(layout, library.File))
            PrintError(L"note: the host checks " + library.File + L", which lies in the folder of game \"" +
                       game->Name + L"\": its GameSeal.dat is to hold it (create --hall, verify --hall)");
        else
            libraries.push_back(library);
    }
    return libraries;
}

HallLayout ReadHallLayout(const std::wstring& root)
{
    HallLayout layout;
    layout.Root = FullLongPath(root);

    GameDirTable table;
    LoadGameDirTable(layout.Root, table);
    for (const auto& entry : table)
        layout.GameDirs.push_back(FullLongPath(entry.second));

    // The games are read whatever the switches say: a hall switched off is sealed all the same.
    TrustPolicy policy;
    ReadTrustPolicy(layout.Root, GameKeys::AllCounted, policy);
    layout.CheckSwitchedOff = policy.CheckOff();
    layout.SwitchedOffBy = policy.OffSwitch().File;
    layout.HostLibraries = FindHostLibraries(layout.Root);
    layout.Games = FindCheckedGames(policy, table);
    return layout;
}

} // namespace RevuvIrez
