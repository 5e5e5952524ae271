// Reads one encrypted integrity manifest into the trust table.
#pragma once

#include "FileTrustTable.h"
#include "ManifestReader.h" // ManifestLoad

#include <cstdint>
#include <memory>

namespace RevuvIrez
{

// Loads directory + fileName (the file name begins with a backslash), checks its tag against
// expectedTag (ASCII letters without regard to case) and inserts its records into table.
// 0: read to its end; -1: not readable, not decryptable or wrong tag (table unchanged);
// -2: the body ended early (the complete records before that point were inserted).
[[nodiscard]] int LoadManifest(const wchar_t* directory, const wchar_t* fileName, const wchar_t* expectedTag,
                               FileTrustTable& table) noexcept;

// LoadManifest under another 16-byte key than the build's ManifestKey (the sealing tool's --key).
[[nodiscard]] ManifestLoad LoadManifestWithKey(const wchar_t* directory, const wchar_t* fileName,
                                               const wchar_t* expectedTag, const uint8_t* key,
                                               FileTrustTable& table) noexcept;

// How reading a manifest file into memory and decrypting it went.
enum class ManifestFileRead
{
    Decrypted,     // the body holds the decrypted body
    CannotRead,    // the file cannot be opened, sized or read into memory
    CannotDecrypt, // the file does not decrypt: not a manifest, damaged, or sealed under another key
};

// Reads the file at path and decrypts it under key into body, which then holds bodyLength bytes.
[[nodiscard]] ManifestFileRead ReadManifestFile(const wchar_t* path, const uint8_t* key,
                                                std::unique_ptr<uint8_t[]>& body,
                                                int32_t& bodyLength) noexcept;

} // namespace RevuvIrez
