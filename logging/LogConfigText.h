// The text rules of the log configuration: level words and switch names as the debug INI gives them.
// Pure text code: no Windows header, so it also builds natively for fuzzing.
#pragma once

namespace RevuvIrez
{

// A switch name has 1 to 63 characters; the name buffers hold 64 with the terminator.
constexpr int SwitchNameCapacity = 64;

// The LogLevel number of a level word (trace, keytrace, warning, error, none), matched without regard
// to case; LogLevelNone for any other text, the empty and the missing text included.
[[nodiscard]] int ParseLevel(const wchar_t* text) noexcept;

// Copies the switch name of a "name=value" line into name (SwitchNameCapacity characters): 1 when the
// text before the first "=" has 1 to 63 characters and no blank, else 0 with name cleared.
[[nodiscard]] int ExtractSwitchName(const wchar_t* line, wchar_t* name) noexcept;

} // namespace RevuvIrez
