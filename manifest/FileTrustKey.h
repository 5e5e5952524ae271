// How a manifest record's path becomes its key in the trust table. The trust check's lookup key
// (trust/TrustLookupKey.h) is a rule of its own, applied to the path of the file being checked.
// Pure text code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <string>
#include <string_view>

namespace RevuvIrez
{

// Appends part to key with A-Z lower-cased and every other code unit kept. Keys are built from here
// alone: a prefix once, then each path behind it.
void AppendTrustKeyPart(std::wstring& key, std::wstring_view part);

// The beginning that every key of one manifest shares: directory + "\", lower-cased as above.
std::wstring TrustKeyPrefix(std::wstring_view directory);

// directory + "\" + path, lower-cased as above: the trust table's key of a record.
std::wstring MakeTrustKey(std::wstring_view directory, std::wstring_view path);

} // namespace RevuvIrez
