// Finding the hall's root directory and its games' directories on disk.
#pragma once

#include "FileTrustTable.h"
#include "GameDirConfig.h"

#include <cstdint>
#include <string>

namespace RevuvIrez
{

// The hall manifest's file name (with its leading backslash) and the tag it must carry.
constexpr wchar_t HallManifestName[] = L"\\RevuvIrezSeal.dat";
constexpr wchar_t HallManifestTag[] = L"RevuvIrez";
// A game manifest's file name in the game's folder (with its leading backslash).
constexpr wchar_t GameManifestName[] = L"\\GameSeal.dat";

// The directory of the module holding this code (the executable), without a trailing backslash;
// empty when its file name cannot be had.
std::wstring GetCodeModuleDir() noexcept;

// Walks up from searchStart (the host's: GetCodeModuleDir()) to the first directory whose hall manifest
// loads into table, and sets hallRoot to it (long form, no trailing backslash; a drive's root as "C:").
// 1 when found, else 0, also at once for an empty searchStart. Manifests that exist but do not load leave
// their complete records in table; the walk goes on.
[[nodiscard]] int FindHallRoot(const std::wstring& searchStart, std::wstring& hallRoot,
                               FileTrustTable& table) noexcept;

// FindHallRoot with the manifests read under another 16-byte key than the build's (the sealing tool's
// --key), so that the tool walks up as the host of that deployment does.
[[nodiscard]] int FindHallRootWithKey(const std::wstring& searchStart, const uint8_t* key,
                                      std::wstring& hallRoot, FileTrustTable& table) noexcept;

// Fills table from the "ConfPath=" lines of hallRoot + "\config.ini". Each byte of the file is one
// code unit. A missing or unreadable file leaves the table as it was.
void LoadGameDirTable(const std::wstring& hallRoot, GameDirTable& table) noexcept;

} // namespace RevuvIrez
