// The reading of a decrypted manifest body: records handed over, the -2 of a body that ends early, the
// tag test, and the trust table that ReadManifestBodyIntoTable fills from the same records. An input
// that decrypts under the build's key (the sealed seeds) is read as the loader reads it; any other input
// is read as a body as it stands, so that mutations reach the reader instead of the cipher's checks.
#include "FuzzSupport.h"

#include "manifest/ManifestCipher.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace RevuvIrez;
using FuzzSupport::HasUpperAscii;
using FuzzSupport::UpToZero;

namespace
{
constexpr wchar_t Directory[] = L"C:\\Games\\Hall";

class RecordingSink final : public IManifestRecordSink
{
public:
    void OnRecord(const ManifestRecord& record) override { Records.push_back(record); }

    std::vector<ManifestRecord> Records;
};

struct Reading
{
    BodyRead Result = BodyRead::ReadToEnd;
    ManifestHead Head;
    std::vector<ManifestRecord> Records;
};

// Reads from a copy of exactly length bytes, so that a read past the body is caught.
Reading Read(const uint8_t* body, int32_t length, const wchar_t* expectedTag)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(length)]);
    if (length > 0)
        std::memcpy(copy.get(), body, static_cast<size_t>(length));
    RecordingSink sink;
    Reading reading;
    reading.Result = ReadManifestBody(copy.get(), length, expectedTag, reading.Head, sink);
    reading.Records = std::move(sink.Records);
    return reading;
}

bool SameRecord(const ManifestRecord& left, const ManifestRecord& right)
{
    return left.Path == right.Path && left.EntryPoint == right.EntryPoint &&
           std::memcmp(left.Digest, right.Digest, sizeof(left.Digest)) == 0;
}

bool IsPrefix(const std::vector<ManifestRecord>& prefix, const std::vector<ManifestRecord>& whole)
{
    if (prefix.size() > whole.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        if (!SameRecord(prefix[i], whole[i]))
            return false;
    }
    return true;
}

// What the head and the result say about each other, and that the records fit in the bytes read.
void CheckReading(const Reading& reading, int32_t length)
{
    const ManifestHead& head = reading.Head;
    FUZZ_CHECK(reading.Result == BodyRead::ReadToEnd || reading.Result == BodyRead::EndedEarly);
    FUZZ_CHECK(head.RecordsRead == static_cast<int32_t>(reading.Records.size()));
    if (!head.VersionRead)
    {
        // No tag or no version: the body ended early.
        FUZZ_CHECK(reading.Result == BodyRead::EndedEarly && !head.CountRead && reading.Records.empty());
    }
    else if (head.Version != ManifestVersion)
    {
        FUZZ_CHECK(reading.Result == BodyRead::ReadToEnd && !head.CountRead && reading.Records.empty());
    }
    else if (!head.CountRead)
    {
        FUZZ_CHECK(reading.Result == BodyRead::EndedEarly && reading.Records.empty());
    }
    else
    {
        const size_t expected = static_cast<size_t>(std::max<int32_t>(head.Count, 0));
        FUZZ_CHECK(reading.Records.size() <= expected);
        FUZZ_CHECK((reading.Result == BodyRead::ReadToEnd) == (reading.Records.size() == expected));
    }

    // Each text took 2 bytes of count and at least 2 bytes per code unit.
    int64_t consumed = 0;
    if (head.VersionRead)
        consumed += 2 + 2 * int64_t(head.Tag.size()) + 4;
    if (head.CountRead)
        consumed += 4;
    for (const ManifestRecord& record : reading.Records)
    {
        FUZZ_CHECK(record.Path.size() <= 0xFFFF / 2);
        consumed += 2 + 2 * int64_t(record.Path.size()) + 4 + 16;
    }
    FUZZ_CHECK(consumed <= length);
    FUZZ_CHECK(head.Tag.size() <= 0xFFFF / 2);
}

void CheckBody(const uint8_t* body, int32_t length)
{
    const Reading untagged = Read(body, length, nullptr);
    CheckReading(untagged, length);

    // The tag it holds matches; one that differs before the tag's first zero reads nothing.
    const std::wstring tag = UpToZero(untagged.Head.Tag);
    const Reading tagged = Read(body, length, FuzzSupport::LowerAscii(tag).c_str());
    FUZZ_CHECK(tagged.Result == untagged.Result && tagged.Records.size() == untagged.Records.size());
    const std::wstring otherTag = tag + L"x";
    const Reading refused = Read(body, length, otherTag.c_str());
    FUZZ_CHECK(refused.Result == BodyRead::TagDiffers && refused.Records.empty());

    // A body cut short gives a prefix of the same records, and is never read to its end when the whole
    // one was not.
    if (length > 0)
    {
        const Reading cut = Read(body, length - 1, nullptr);
        CheckReading(cut, length - 1);
        FUZZ_CHECK(IsPrefix(cut.Records, untagged.Records));
        if (untagged.Result == BodyRead::EndedEarly)
            FUZZ_CHECK(cut.Result == BodyRead::EndedEarly);
    }

    // The table holds the records read, keyed by directory and path lower-cased, the first one winning.
    FileTrustTable table;
    const ManifestLoad tableResult = ReadManifestBodyIntoTable(body, length, Directory, tag.c_str(), table);
    FUZZ_CHECK(tableResult ==
               (untagged.Result == BodyRead::ReadToEnd ? ManifestLoad::Loaded : ManifestLoad::EndedEarly));
    std::map<std::wstring, FileTrustRecord> expected;
    std::vector<std::wstring> firstInserted; // the order the table keeps its entries in
    for (const ManifestRecord& record : untagged.Records)
    {
        const std::wstring key = MakeTrustKey(Directory, record.Path);
        FUZZ_CHECK(key == FuzzSupport::LowerAscii(std::wstring(Directory) + L"\\" + record.Path));
        FUZZ_CHECK(!HasUpperAscii(key));
        FileTrustRecord entry;
        entry.ExpectedEntryPoint = record.EntryPoint;
        std::memcpy(entry.ExpectedDigest, record.Digest, sizeof(entry.ExpectedDigest));
        if (expected.emplace(key, entry).second)
            firstInserted.push_back(key);
    }
    FUZZ_CHECK(table.Size() == expected.size());
    auto walked = table.begin();
    for (const std::wstring& key : firstInserted)
    {
        const FileTrustRecord& entry = expected[key];
        const FileTrustRecord* found = table.Find(key);
        FUZZ_CHECK(found != nullptr);
        FUZZ_CHECK(found->ExpectedEntryPoint == entry.ExpectedEntryPoint);
        FUZZ_CHECK(std::memcmp(found->ExpectedDigest, entry.ExpectedDigest, 16) == 0);
        FUZZ_CHECK(found->Visited == 0);
        FUZZ_CHECK(walked != table.end() && walked->Key() == key && &walked->Record == found);
        ++walked;
        // A key one unit longer or shorter is found only when it is a key itself.
        const std::wstring longer = key + L'\\';
        FUZZ_CHECK((table.Find(longer) != nullptr) == (expected.count(longer) != 0));
        if (!key.empty())
        {
            const std::wstring shorter = key.substr(0, key.size() - 1);
            FUZZ_CHECK((table.Find(shorter) != nullptr) == (expected.count(shorter) != 0));
        }
    }

    // A tag that differs leaves a table that already holds records as it was; the same body again adds
    // nothing, as every key is present.
    const size_t before = table.Size();
    FUZZ_CHECK(ReadManifestBodyIntoTable(body, length, Directory, otherTag.c_str(), table) ==
               ManifestLoad::NotLoaded);
    FUZZ_CHECK(table.Size() == before);
    FUZZ_CHECK(ReadManifestBodyIntoTable(body, length, Directory, tag.c_str(), table) == tableResult);
    FUZZ_CHECK(table.Size() == before);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int32_t length = static_cast<int32_t>(size);
    std::unique_ptr<uint8_t[]> body(new uint8_t[size]);
    int32_t bodyLength = length;
    if (DecryptManifestData(data, length, ManifestKey, body.get(), bodyLength) == 1)
        CheckBody(body.get(), bodyLength);
    else
        CheckBody(data, length);
    return 0;
}
