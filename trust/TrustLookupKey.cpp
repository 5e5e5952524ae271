#include "TrustLookupKey.h"

#include "util/TextPass.h"

namespace RevuvIrez
{

std::wstring NormalizeTrustLookupKey(std::wstring longPath)
{
    std::wstring key = LowerAsciiLetters(std::move(longPath));
    key = ReplaceOnePass(key, L"\\\\", L"\\");
    return ReplaceOnePass(key, L"\\.\\", L"\\");
}

} // namespace RevuvIrez
