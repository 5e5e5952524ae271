// The game directories that the hall's "\config.ini" names in its "ConfPath=" lines.
// Pure text code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <map>
#include <string>

namespace RevuvIrez
{

// Lower-cased game name to the game's directory, case as written. The first line for a name wins.
using GameDirTable = std::map<std::wstring, std::wstring>;

// Adds the games of one "ConfPath=" line to table; other lines are ignored. A value names a file in
// the game's directory, absolute (":\" somewhere, or a leading backslash) or relative to hallRoot,
// with "\\" standing for "\". A line is skipped when its value has no backslash left to cut the file
// name at, or when it would give an empty game name.
void AddGameDirLine(const std::wstring& line, const std::wstring& hallRoot, GameDirTable& table);

// Splits content at line feeds (a carriage return stays in its line, a last line without a line feed
// counts) and adds every line with AddGameDirLine.
void AddGameDirLines(const std::wstring& content, const std::wstring& hallRoot, GameDirTable& table);

} // namespace RevuvIrez
