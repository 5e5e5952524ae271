// How the trust check turns a library's long path into the key of the trust table.
// Pure text code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <string>

namespace RevuvIrez
{

// Lower-cases A-Z, then replaces each "\\" by "\" in one left-to-right pass, then each "\.\" by "\"
// in another. Text a replacement produced is not searched again, so three backslashes give two and
// "\.\.\" gives "\.\".
std::wstring NormalizeTrustLookupKey(std::wstring longPath);

} // namespace RevuvIrez
