// The trust check's two report channels: the trust log file and the debugger trace.
#pragma once

namespace RevuvIrez
{

// Where the trust log lives; expanded once it can be.
constexpr wchar_t TrustLogTemplate[] = L"%AppData%\\Brannick\\RevuvIrez\\FileTrust.log";

// Appends "<executable path> <local time> <message>" and CR LF to the trust log, in the user's ANSI
// code page without a byte-order mark. The file is opened for this line only, shared for reading and
// writing; a line that cannot be written is dropped silently, and the log's folder is never created.
void WriteTrustLog(const wchar_t* message) noexcept;

// Sends prefix followed directly by message to the debugger output when traceFlag is exactly 1.
void TraceTrustStep(const wchar_t* prefix, const wchar_t* message, int traceFlag) noexcept;

// Expands the environment variables of pathTemplate into buffer (capacity characters). 1 only when the
// expansion fits and changed the text, so an undefined variable fails.
[[nodiscard]] int ExpandPathVariables(const wchar_t* pathTemplate, wchar_t* buffer, int capacity) noexcept;

} // namespace RevuvIrez
