// The process-wide table of files listed by the integrity manifests.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace RevuvIrez
{

// What an intact copy of a listed file has, and whether the trust check has verified it yet.
struct FileTrustRecord
{
    uint32_t ExpectedEntryPoint = 0; // AddressOfEntryPoint of the PE optional header
    uint8_t ExpectedDigest[16] = {}; // MD5 of the raw bytes of the ".text" code section
    int32_t Visited = 0;             // 1 once the trust check has verified the file
};

// Lower-cased full path to record. std::wstring compares UTF-16 code units as unsigned 16-bit values
// (wchar_t is unsigned on Windows), a proper prefix first. The first insertion of a key wins.
using FileTrustTable = std::map<std::wstring, FileTrustRecord>;

} // namespace RevuvIrez
