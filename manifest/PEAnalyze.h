// Reads one library file and picks out what the manifests record for it.
#pragma once

#include "PEImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace RevuvIrez
{

// The entry point and the ".text" code section of one PE file, read (never mapped or loaded) at
// construction.
class CPEAnalyze
{
public:
    // Reads and analyses the file at path at once; IsValid tells the outcome.
    explicit CPEAnalyze(std::wstring path);
    // Frees the file's bytes.
    virtual ~CPEAnalyze();
    CPEAnalyze(const CPEAnalyze&) = delete;
    CPEAnalyze& operator=(const CPEAnalyze&) = delete;

    // 1 when the file was read and its headers and section table lie within it, else 0.
    [[nodiscard]] int IsValid() const;
    // AddressOfEntryPoint of the optional header; 0 unless valid.
    int GetEntryPoint() const;
    // The raw bytes of the code section as stored in the file, with their count in length; null when
    // there is none (length is then left as it was).
    const uint8_t* FindCodeSection(int& length) const;

private:
    std::unique_ptr<uint8_t[]> Image; // the whole file as read
    PEImageLayout Layout;
};

} // namespace RevuvIrez
