// Writing wide text to the standard streams: to a console as it is, to a file or pipe as UTF-8.
#pragma once

#include <string>

namespace RevuvIrez
{

// Writes text and a line end to the standard output.
void PrintLine(const std::wstring& text) noexcept;
// Writes "RevuvIrezSeal: " + text and a line end to the standard error.
void PrintError(const std::wstring& text) noexcept;

} // namespace RevuvIrez
