// The merge of a settings file that an installer ships into the one that a hall's user already has, so
// that an upgrade brings its new games and keys without losing what the user set.
// Pure text: no Windows header.
#pragma once

#include <string>

namespace RevuvIrez
{

// The user's INI text with what the shipped one adds; every line of the user's stays, with its value, in
// its place. Sections and keys compare as the platform's profile functions compare them (ASCII letters
// in either case, blanks around a key ignored); a section or key counts where it first appears.
// - A section the user's text lacks is appended whole, as shipped (comments included).
// - A key the user's section lacks is added at the end of the section, with the comment lines just
//   above it in the shipped text.
// - The hall's games, its "ConfPath=" lines, are read as the host reads them (manifest/GameDirConfig.h):
//   each shipped line that names a game folder none of the user's lines names goes after the user's last.
// - A key that the shipped section repeats is a list: each of its shipped values (in either case) that
//   the user's section lacks goes after the user's last line of the key.
// - The games of the trust check ([FileSignCheck] GameNum, Game0, Game1, ...) are one list: each shipped
//   game the user's list lacks is added after the user's games, and GameNum counts them.
// The user's line endings (CR LF or LF) go for the added lines as well.
[[nodiscard]] std::string MergeSettings(const std::string& user, const std::string& shipped);

} // namespace RevuvIrez
