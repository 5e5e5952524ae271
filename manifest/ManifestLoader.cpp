#include "ManifestLoader.h"

#include "FileBytes.h"
#include "ManifestCipher.h"
#include "ManifestKey.h"
#include "ManifestReader.h"
#include "util/NoThrow.h"

#include <new>
#include <string>

namespace RevuvIrez
{

ManifestFileRead ReadManifestFile(const wchar_t* path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body,
                                  int32_t& bodyLength) noexcept
{
    body.reset();
    bodyLength = 0;
    if (key == nullptr)
        return ManifestFileRead::CannotDecrypt;
    // Other processes may keep the manifest open for reading or writing meanwhile.
    FileBytes file;
    if (!ReadFileBytes(path, file))
        return ManifestFileRead::CannotRead;
    if (file.Size == 0)
        return ManifestFileRead::CannotDecrypt; // an empty file is a stream too short to decrypt
    // Bytes the read did not deliver are zero; decryption then fails on them. The body replaces the
    // stream in its own buffer, which spares a second buffer of the file's size.
    int32_t length = static_cast<int32_t>(file.Size);
    if (!DecryptManifestData(file.Bytes.get(), static_cast<int32_t>(file.Size), key, file.Bytes.get(),
                             length))
        return ManifestFileRead::CannotDecrypt;
    body = std::move(file.Bytes);
    bodyLength = length;
    return ManifestFileRead::Decrypted;
}

ManifestLoad LoadManifestWithKey(const wchar_t* directory, const wchar_t* fileName,
                                 const wchar_t* expectedTag, const uint8_t* key,
                                 FileTrustTable& table) noexcept
{
    if (directory == nullptr || fileName == nullptr || expectedTag == nullptr)
        return ManifestLoad::NotLoaded;
    std::unique_ptr<uint8_t[]> body;
    int32_t bodyLength = 0;
    // Out of memory for the path: as a file that cannot be read.
    const bool decrypted = NoThrow(false, [&] {
        // The directory and the name are joined as they are: the name brings its own backslash.
        const std::wstring path = std::wstring(directory) + fileName;
        return ReadManifestFile(path.c_str(), key, body, bodyLength) == ManifestFileRead::Decrypted;
    });
    if (!decrypted)
        return ManifestLoad::NotLoaded;
    return ReadManifestBodyIntoTable(body.get(), bodyLength, directory, expectedTag, table);
}

int LoadManifest(const wchar_t* directory, const wchar_t* fileName, const wchar_t* expectedTag,
                 FileTrustTable& table) noexcept
{
    // The values of ManifestLoad are the numbers this returns.
    return static_cast<int>(LoadManifestWithKey(directory, fileName, expectedTag, ManifestKey, table));
}

} // namespace RevuvIrez
