// Where the trust check's settings live below the hall's root: the files, their sections and keys, which
// ReadTrustPolicy reads for the host and the sealing tool alike.
// Pure text: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <string>

namespace RevuvIrez
{

// The hall's settings below its root (with the leading backslash): the games to check and the switch.
constexpr wchar_t AuxIniName[] = L"\\config\\Dynamic\\AuxClientData.ini";
// The section of AuxIniName that holds the check's keys.
constexpr wchar_t AuxIniSection[] = L"FileSignCheck";
// The switch in AuxIniSection: 1 turns the per-file check off.
constexpr wchar_t DisableKey[] = L"Disable";
// The number of game keys in AuxIniSection.
constexpr wchar_t GameCountKey[] = L"GameNum";
// The game keys of AuxIniSection are this text and a number from 0, in decimal: Game0, Game1...
constexpr wchar_t GameKeyPrefix[] = L"Game";

// The debug settings below the hall's root (with the leading backslash): the trace flag and the second
// switch. The log configuration reads the same relative file below the program's folder for its own keys.
constexpr wchar_t DebugIniName[] = L"\\config\\Original\\RevuvIrezDebug.ini";
// The section of DebugIniName that holds the check's keys.
constexpr wchar_t DebugIniSection[] = L"REVUVIREZ";
// The trace flag in DebugIniSection: 1 sends the check's steps to the debugger output.
constexpr wchar_t TraceFlagKey[] = L"ScriboDebugger";
// The second switch in DebugIniSection, read only while DisableKey gave 0: 1 turns the check off.
constexpr wchar_t DisableSignCheckKey[] = L"DisableSignCheck";

// The key of the game at index in AuxIniSection: GameKeyPrefix and the index without leading zeros.
inline std::wstring GameKey(int index)
{
    return GameKeyPrefix + std::to_wstring(index);
}

} // namespace RevuvIrez
