// A hall as the host finds its parts: the root, the game folders of config.ini, and the games whose
// manifests the trust check loads (config\Dynamic\AuxClientData.ini, [FileSignCheck] GameNum, Game0...).
#pragma once

#include "manifest/GameDirConfig.h"

#include <string>
#include <vector>

namespace RevuvIrez
{

// The full path of path (relative ones against the current folder) as GetFullPathNameW gives it: ".",
// "..", doubled separators and a last part's trailing blanks and dots resolved, as text only (the file
// system is not asked); path itself when there is none.
std::wstring FullPathName(const std::wstring& path);

// The full path of path (relative ones against the current folder), in its long form when it exists,
// without a trailing backslash (a drive's root as "C:"): the form of the host's hall root.
std::wstring FullLongPath(const std::wstring& path);

// Whether two full paths name the same place as the file system compares names (without regard to case).
[[nodiscard]] bool SamePath(const std::wstring& left, const std::wstring& right) noexcept;

// Whether path is folder or lies below it (both full paths).
[[nodiscard]] bool IsBelow(const std::wstring& path, const std::wstring& folder) noexcept;

// One game the trust check would load a manifest for.
struct CheckedGame
{
    std::wstring Name;    // as the settings write it: the tag of its GameSeal.dat
    std::wstring Dir;     // the game's folder as the host has it from config.ini; empty when no line names it
    std::wstring FullDir; // FullLongPath(Dir), for comparisons; empty when Dir is
    bool Exists = false;  // whether the folder exists (the host skips a game whose folder does not)
    // Whether the host's lookup of a file below FullDir finds the records it loads for the game: it keys
    // them by Dir as config.ini spells it, so an 8.3 name or a doubled separator there is never found.
    bool HostFindsFiles = false;
};

// A library that the host checks before it loads it, found from the executable's folder as the host
// finds it: Common\Scribo.dll, and the framework library that Morix.ini names.
struct HostLibrary
{
    std::wstring File;   // the path the host checks, as it builds it
    std::wstring Key;    // the key the host looks the file up under; empty when the file is missing
    bool Exists = false; // whether it is a file (the host loads nothing from a missing one)
};

// What a hall's settings say.
struct HallLayout
{
    std::wstring Root;                      // FullLongPath of the hall's root
    std::vector<std::wstring> GameDirs;     // FullLongPath of every folder that config.ini's lines name
    std::vector<CheckedGame> Games;         // in the settings' order; a name given twice counts once
    bool CheckSwitchedOff = false;          // Disable=1, or DisableSignCheck=1: the host checks nothing
    std::wstring SwitchedOffBy;             // the settings file whose switch turned the check off
    std::vector<HostLibrary> HostLibraries; // the libraries the host checks, in its order
};

// The key the host's trust check looks the file at path up under, taken as the check takes it
// (TrustLookupOf); empty when path has no long form.
std::wstring HostLookupKey(const std::wstring& path);

// The game among layout's, with a folder that exists, that file (a full path) lies in; null for none.
// The host then looks the file up among the records of the game's GameSeal.dat as well as the hall's.
[[nodiscard]] const CheckedGame* GameHolding(const HallLayout& layout, const std::wstring& file) noexcept;

// The host libraries of layout that the hall manifest alone must hold a record of: those that exist,
// less those in a game's folder, whose GameSeal.dat may hold it instead. Each left to a game is named
// in a note on the standard error, since only the whole hall's check (create or verify --hall) sees it.
std::vector<HostLibrary> HallManifestLibraries(const HallLayout& layout);

// Reads the layout of the hall at root with the host's own readers: config.ini's game folders, the trust
// policy (its game keys whatever the switches say) and each game's folder as the game pass finds it.
HallLayout ReadHallLayout(const std::wstring& root);

} // namespace RevuvIrez
