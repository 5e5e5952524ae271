// The process-wide table of files listed by the integrity manifests.
// Byte-level code: no Windows header, so it also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace RevuvIrez
{

// What an intact copy of a listed file has, and whether the trust check has verified it yet.
struct FileTrustRecord
{
    uint32_t ExpectedEntryPoint = 0; // AddressOfEntryPoint of the PE optional header
    uint8_t ExpectedDigest[16] = {}; // MD5 of the raw bytes of the ".text" code section
    int32_t Visited = 0;             // 1 once the trust check has verified the file
};

// The text that the keys of one batch lie in: the prefix they share, then the suffix of each.
struct FileTrustKeyText
{
    std::vector<wchar_t> Units;
    uint32_t PrefixLength = 0;
    uint32_t PrefixHash = 0; // the key hash's state behind the prefix, which each suffix goes on from
};

// One key and its record. The key is the prefix of Text, then Length units of Text from Offset on.
struct FileTrustEntry
{
    FileTrustRecord Record;
    const FileTrustKeyText* Text;
    uint32_t Offset;
    uint32_t Length;
    uint32_t Hash; // of the whole key, as the table hashes it

    // The whole key.
    std::wstring Key() const;
};

// The records of one manifest, gathered to go into a table together. Every key is one prefix (the
// manifest's directory and a backslash) and a suffix of its own (the record's path), so the prefix is
// kept once for all of them.
class FileTrustBatch
{
public:
    // A batch whose keys all begin with prefix. Throws std::bad_alloc.
    explicit FileTrustBatch(std::wstring_view prefix);

    // Makes room for records keys whose suffixes hold units code units in all, so that adding them
    // does not move what was added before. Only an aid: when the room cannot be had, nothing changes.
    void Reserve(size_t records, size_t units) noexcept;
    // Adds the key prefix + suffix with its record. Throws std::bad_alloc, leaving the batch as it was.
    void Add(std::wstring_view suffix, const FileTrustRecord& record);
    // How many records were added.
    size_t Size() const noexcept { return Pending.size(); }

private:
    friend class FileTrustTable;

    std::unique_ptr<FileTrustKeyText> Text; // moves into the table with the entries that point to it
    std::vector<FileTrustEntry> Pending;    // in the order added
};

// Full path to record, keyed by the lower-cased full path of each listed file: a hash index over the
// keys' UTF-16 code units. A key occurs at most once, and the first insertion of a key wins. Records
// stay where they are until the next insertion.
class FileTrustTable
{
public:
    FileTrustTable() = default;
    FileTrustTable(const FileTrustTable&) = delete;
    FileTrustTable& operator=(const FileTrustTable&) = delete;

    // The record of exactly this key, or null.
    FileTrustRecord* Find(std::wstring_view key) noexcept;
    const FileTrustRecord* Find(std::wstring_view key) const noexcept;
    // Inserts key with record unless the key is present. True when inserted. Throws std::bad_alloc,
    // leaving the table as it was.
    bool Insert(std::wstring_view key, const FileTrustRecord& record);
    // Inserts the batch's records whose keys are not present; of a key the batch holds more than once,
    // the first added. Returns how many were inserted. Throws std::bad_alloc, leaving the table as it
    // was. The batch is left empty either way.
    size_t Insert(FileTrustBatch&& batch);
    // How many keys the table holds.
    size_t Size() const noexcept { return Entries.size(); }
    // Removes every key.
    void Clear() noexcept;

    // The entries in the order their keys were inserted, to be read only.
    const FileTrustEntry* begin() const noexcept { return Entries.data(); }
    const FileTrustEntry* end() const noexcept { return Entries.data() + Entries.size(); }

private:
    // One place of the index: the key's hash beside the entry, so that a probe rarely reads an entry
    // whose key differs.
    struct Slot
    {
        uint32_t Hash;
        uint32_t Entry; // 0 while free, else 1 + the entry's index in Entries
    };

    // Every allocation of an insertion that leaves the table with at most most keys, sized as if every
    // key were new, so that the table stays as it was when one fails: the room in Texts and Entries, and
    // the larger index when the present one would be more than half full (none when it would not).
    // Throws std::bad_alloc.
    std::vector<Slot> MakeRoom(size_t most);
    // Makes grown the index, with the present keys in it; grown is left with the former slots.
    void Regrow(std::vector<Slot>& grown) noexcept;
    // Where the index looks first for a key of this hash.
    size_t HomeSlot(uint32_t hash) const noexcept;
    // The slot of the key prefix + suffix, whose hash is hash: the one that holds it, or else the free
    // one where it goes. The index has slots.
    size_t Probe(uint32_t hash, std::wstring_view prefix, std::wstring_view suffix) const noexcept;
    // Puts entry into the index as the one at index in Entries, unless its key is there already. True
    // when it went in. The index has a free slot for it.
    bool Index(const FileTrustEntry& entry, size_t index) noexcept;
    // Whether the index holds every entry, each once and where a probe for its key finds it, and no more
    // than half of the slots are used: what Find and the next insertion rely on. For the invariant
    // checks only.
    bool IndexIsWhole() const noexcept;

    std::vector<FileTrustEntry> Entries;                  // in the order inserted
    std::vector<std::unique_ptr<FileTrustKeyText>> Texts; // what the entries' keys lie in
    // Open addressing over a power-of-two count of slots, at most half of them used, probed linearly.
    std::vector<Slot> Slots;
    uint32_t SlotShift = 32; // 32 - log2 of the count of slots
};

} // namespace RevuvIrez
