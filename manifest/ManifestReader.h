// Reading a decrypted manifest body: tag, version, count and records.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include "FileTrustKey.h" // MakeTrustKey, which keys the records of ReadManifestBodyIntoTable
#include "FileTrustTable.h"

#include <cstdint>
#include <string>

namespace RevuvIrez
{

// The only body version that carries records.
constexpr int32_t ManifestVersion = 1;

// A forward reader over bytes it does not own.
class ManifestReader
{
public:
    // Reads the count bytes at bytes from their start; null bytes or a count below 1 read as none.
    ManifestReader(const uint8_t* bytes, int32_t count) noexcept;

    // Copies the next n bytes to destination and moves past them. 0, copying nothing and staying put,
    // when destination is null, n is negative or fewer than n bytes are left.
    [[nodiscard]] int ReadBytes(void* destination, int32_t n) noexcept;
    // Reads a 16-bit byte count N and N bytes, and replaces destination by their N / 2 UTF-16LE code
    // units (an odd last byte is consumed and dropped). 0 leaves destination as it was.
    [[nodiscard]] int ReadText(std::wstring& destination) noexcept;

    // Bytes consumed so far.
    int32_t Position() const noexcept { return Consumed; }

private:
    const uint8_t* Bytes;
    int32_t Count;
    int32_t Consumed = 0;
};

// One record of a manifest, as stored.
struct ManifestRecord
{
    std::wstring Path; // relative to the manifest's directory, backslash-separated
    uint32_t EntryPoint = 0;
    uint8_t Digest[16] = {};
};

// Receives the records of a body in file order.
class IManifestRecordSink
{
public:
    // One complete record. Returns nothing; the reading goes on behind it.
    virtual void OnRecord(const ManifestRecord& record) = 0;

protected:
    ~IManifestRecordSink() = default;
};

// What a body's head held; a field that could not be read keeps its default and its flag stays false.
struct ManifestHead
{
    std::wstring Tag;
    int32_t Version = 0;
    int32_t Count = 0;
    bool VersionRead = false;
    bool CountRead = false;
    int32_t RecordsRead = 0;
};

// How far ReadManifestBody got through a body.
enum class BodyRead
{
    ReadToEnd,  // read to its end, or of a version other than 1, which has no records
    TagDiffers, // the tag is not the expected one; no record was handed over
    EndedEarly, // the body ended before the version, the count or a whole record
};

// Reads a decrypted body, comparing its tag with expectedTag (ASCII letters without regard to case,
// as zero-terminated texts; null skips the comparison) and handing each record to sink.
[[nodiscard]] BodyRead ReadManifestBody(const uint8_t* body, int32_t length, const wchar_t* expectedTag,
                                        ManifestHead& head, IManifestRecordSink& sink) noexcept;

// What loading a manifest into a trust table gave. Each value is the number LoadManifest returns for it.
enum class ManifestLoad : int
{
    Loaded = 0,      // read to its end: each record inserted unless its key was present
    NotLoaded = -1,  // not readable, not decryptable, of another tag or out of memory: table unchanged
    EndedEarly = -2, // the body ended early: the complete records before that point were inserted
};

// Reads a decrypted body into table with keys made by MakeTrustKey(directory, path); the first
// insertion of a key wins. Out of memory gives NotLoaded with the table unchanged, or EndedEarly when it
// struck while reading the records (the complete ones before it were inserted).
[[nodiscard]] ManifestLoad ReadManifestBodyIntoTable(const uint8_t* body, int32_t length,
                                                     const wchar_t* directory, const wchar_t* expectedTag,
                                                     FileTrustTable& table) noexcept;

// Whether the texts are equal up to their first zero code unit, A-Z matching a-z (false when one is null).
[[nodiscard]] bool TagsEqual(const wchar_t* left, const wchar_t* right) noexcept;

} // namespace RevuvIrez
