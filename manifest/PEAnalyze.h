// Reads one library file and picks out what the manifests record for it.
#pragma once

#include "PEImage.h"
#include "util/UniqueHandle.h"

#include <cstdint>
#include <string>

namespace RevuvIrez
{

// The entry point and the ".text" code section of one PE file. The file is read, never mapped or loaded:
// its headers at construction, its code section's raw bytes when they are digested. It stays open
// meanwhile, shared with readers only, so that nobody changes it between the two.
class CPEAnalyze
{
public:
    // Opens the file at path and analyses its headers at once; IsValid tells the outcome.
    explicit CPEAnalyze(const std::wstring& path);
    // Closes the file.
    virtual ~CPEAnalyze();
    CPEAnalyze(const CPEAnalyze&) = delete;
    CPEAnalyze& operator=(const CPEAnalyze&) = delete;

    // 1 when the headers were read and lie within the file, with the section table and the code
    // section's raw data, else 0.
    [[nodiscard]] int IsValid() const;
    // AddressOfEntryPoint of the optional header; 0 unless valid.
    int GetEntryPoint() const;
    // Where the code section's raw bytes lie in the file: 1 with their file offset in offset and their
    // count in length; 0 when there is none, leaving both as they were.
    [[nodiscard]] int FindCodeSection(uint32_t& offset, int& length) const;
    // The MD5 of the code section's raw bytes as the file holds them, read in large pieces into one
    // buffer; the digest of empty input when there is none. true when the bytes were read whole and
    // digested; false when the analysis failed, the bytes could not be read or the platform cannot
    // compute a digest, with the digest all zeros.
    [[nodiscard]] bool DigestCodeSection(uint8_t digest[16]);

private:
    UniqueHandle File; // open from construction to destruction when the file could be opened
    PEImageLayout Layout;
};

} // namespace RevuvIrez
