// Reading a whole file into memory in one read, for the manifest loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace RevuvIrez
{

// A file's bytes as one read delivered them.
struct FileBytes
{
    std::unique_ptr<uint8_t[]> Bytes; // Size bytes; those the read did not deliver are zero
    size_t Size = 0;                  // the file's size when it was opened
    size_t Delivered = 0;             // how many of them the read delivered
};

// Opens path for reading (letting other processes read and write), allocates a buffer of its size and
// reads the file into it with one read. false when the file cannot be opened or sized, is larger than
// 2 GiB - 1 (lengths are 32-bit signed), or no buffer can be had.
[[nodiscard]] bool ReadFileBytes(const wchar_t* path, FileBytes& file) noexcept;

} // namespace RevuvIrez
