#include "FileTrustKey.h"

#include "util/TextPass.h" // LowerAscii

namespace RevuvIrez
{

void AppendTrustKeyPart(std::wstring& key, std::wstring_view part)
{
    const size_t start = key.size();
    key.append(part);
    wchar_t* const end = key.data() + key.size();
    for (wchar_t* unit = key.data() + start; unit != end; ++unit)
        *unit = LowerAscii(*unit);
}

std::wstring TrustKeyPrefix(std::wstring_view directory)
{
    std::wstring prefix;
    prefix.reserve(directory.size() + 1);
    AppendTrustKeyPart(prefix, directory);
    prefix += L'\\';
    return prefix;
}

std::wstring MakeTrustKey(std::wstring_view directory, std::wstring_view path)
{
    std::wstring key = TrustKeyPrefix(directory);
    key.reserve(key.size() + path.size());
    AppendTrustKeyPart(key, path);
    return key;
}

} // namespace RevuvIrez
