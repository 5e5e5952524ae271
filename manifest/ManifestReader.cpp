#include "ManifestReader.h"

#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/TextPass.h" // LowerAscii

#include <cstring>
#include <new>

namespace RevuvIrez
{

namespace
{
constexpr int32_t TextLengthSize = 2;
constexpr int32_t IntegerSize = 4;

int32_t LoadLittleEndian32(const uint8_t* bytes) noexcept
{
    return static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                                (uint32_t{bytes[3]} << 24));
}

// Gathers the records for a trust table, keyed as MakeTrustKey keys them: the prefix once for the
// batch, and each path behind it.
class TableSink final : public IManifestRecordSink
{
public:
    explicit TableSink(const wchar_t* directory) : Batch(TrustKeyPrefix(directory)) {}

    void OnRecord(const ManifestRecord& record) override
    {
        FileTrustRecord entry;
        entry.ExpectedEntryPoint = record.EntryPoint;
        std::memcpy(entry.ExpectedDigest, record.Digest, sizeof(entry.ExpectedDigest));
        entry.Visited = 0;
        Suffix.clear(); // keeps its storage from record to record
        AppendTrustKeyPart(Suffix, record.Path);
        Batch.Add(Suffix, entry);
    }

    FileTrustBatch Batch;

private:
    std::wstring Suffix;
};
} // namespace

ManifestReader::ManifestReader(const uint8_t* bytes, int32_t count) noexcept
    : Bytes(bytes), Count(bytes != nullptr && count > 0 ? count : 0)
{
}

int ManifestReader::ReadBytes(void* destination, int32_t n) noexcept
{
    if (destination == nullptr || n < 0 || n > Count - Consumed)
        return 0;
    if (n > 0)
        std::memcpy(destination, Bytes + Consumed, static_cast<size_t>(n));
    Consumed += n;
    return 1;
}

int ManifestReader::ReadText(std::wstring& destination) noexcept
{
    uint8_t lengthBytes[TextLengthSize];
    if (!ReadBytes(lengthBytes, TextLengthSize))
        return 0;
    const int32_t byteCount = lengthBytes[0] | (lengthBytes[1] << 8);
    if (byteCount > Count - Consumed)
        return 0;
    const size_t unitCount = static_cast<size_t>(byteCount / 2);
    if (destination.capacity() < unitCount)
    {
        // Only the allocation can fail, and before destination changes.
        if (!NoThrow([&] {
                std::wstring larger;
                larger.reserve(unitCount);
                destination.swap(larger);
            }))
            return 0;
    }
    // Within the capacity: neither allocates. The text's storage is reused from call to call.
    destination.resize(unitCount);
    const uint8_t* units = Bytes + Consumed;
    for (size_t i = 0; i < unitCount; ++i)
        destination[i] = static_cast<wchar_t>(units[2 * i] | (units[2 * i + 1] << 8));
    Consumed += byteCount;
    return 1;
}

bool TagsEqual(const wchar_t* left, const wchar_t* right) noexcept
{
    if (left == nullptr || right == nullptr)
        return false;
    for (;; ++left, ++right)
    {
        if (LowerAscii(*left) != LowerAscii(*right))
            return false;
        if (*left == L'\0')
            return true;
    }
}

BodyRead ReadManifestBody(const uint8_t* body, int32_t length, const wchar_t* expectedTag, ManifestHead& head,
                          IManifestRecordSink& sink) noexcept
{
    // Out of memory while keeping a record: report the body as not read to its end, which keeps the
    // promise that the records handed over so far are complete ones.
    return NoThrow(BodyRead::EndedEarly, [&] {
        head = ManifestHead();
        ManifestReader reader(body, length);

        // A tag that cannot be read stays empty, and then only matches an empty expected tag.
        int ok = reader.ReadText(head.Tag);
        if (expectedTag != nullptr && !TagsEqual(head.Tag.c_str(), expectedTag))
            return BodyRead::TagDiffers;

        uint8_t integer[IntegerSize];
        if (ok)
        {
            ok = reader.ReadBytes(integer, IntegerSize);
            if (ok)
            {
                head.Version = LoadLittleEndian32(integer);
                head.VersionRead = true;
            }
        }
        if (head.Version != ManifestVersion)
            return ok ? BodyRead::ReadToEnd : BodyRead::EndedEarly;

        ok = reader.ReadBytes(integer, IntegerSize);
        if (ok)
        {
            head.Count = LoadLittleEndian32(integer);
            head.CountRead = true;
        }

        ManifestRecord record;
        for (int32_t i = 0; i < head.Count && ok; ++i)
        {
            ok = reader.ReadText(record.Path) && reader.ReadBytes(integer, IntegerSize) &&
                 reader.ReadBytes(record.Digest, sizeof(record.Digest));
            if (!ok)
                break; // no further record is read
            record.EntryPoint = static_cast<uint32_t>(LoadLittleEndian32(integer));
            sink.OnRecord(record);
            ++head.RecordsRead;
        }
        return ok ? BodyRead::ReadToEnd : BodyRead::EndedEarly;
    });
}

ManifestLoad ReadManifestBodyIntoTable(const uint8_t* body, int32_t length, const wchar_t* directory,
                                       const wchar_t* expectedTag, FileTrustTable& table) noexcept
{
    if (directory == nullptr || expectedTag == nullptr)
        return ManifestLoad::NotLoaded;
    // Out of memory: the directory could not be copied or the records not put in; the table is unchanged.
    return NoThrow(ManifestLoad::NotLoaded, [&] {
        // The records go into the table together once the body is read: the complete ones, whatever
        // the result (none when the tag differs).
        TableSink sink(directory);
        // Room for as many records and path units as the body could hold (a record takes 22 bytes at
        // the least, a path unit 2), so that the batch never moves what it gathered; room that stays
        // unused is never touched.
        const size_t bodyBytes = static_cast<size_t>(length > 0 ? length : 0);
        sink.Batch.Reserve(bodyBytes / 22, bodyBytes / 2);
        ManifestHead head;
        const BodyRead read = ReadManifestBody(body, length, expectedTag, head, sink);
        if (read == BodyRead::TagDiffers)
            return ManifestLoad::NotLoaded;
        IgnoreResult(table.Insert(std::move(sink.Batch))); // how many keys were new does not matter here
        return read == BodyRead::ReadToEnd ? ManifestLoad::Loaded : ManifestLoad::EndedEarly;
    });
}

} // namespace RevuvIrez
