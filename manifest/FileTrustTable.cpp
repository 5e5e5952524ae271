#include "FileTrustTable.h"

#include "SuffixSort.h"

#include "util/Check.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"

#include <algorithm>
#include <new>
#include <utility>

namespace RevuvIrez
{

namespace
{
// A text in at most two pieces, as a key is held: a shared prefix and a suffix of its own.
struct Pieces
{
    const wchar_t* First;
    size_t FirstLength;
    const wchar_t* Second;
    size_t SecondLength;
};

Pieces KeyOf(const FileTrustEntry& entry) noexcept
{
    const wchar_t* units = entry.Text->Units.data();
    return {units, entry.Text->PrefixLength, units + entry.Offset, entry.Length};
}

// <0, 0 or >0 as the first count units of left order before, with or after those of right.
int CompareUnits(const wchar_t* left, const wchar_t* right, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        if (left[i] != right[i])
            return CodeUnitValue(left[i]) < CodeUnitValue(right[i]) ? -1 : 1;
    }
    return 0;
}

// The order of two joined texts, a proper prefix first, without joining them.
int ComparePieces(Pieces left, Pieces right) noexcept
{
    for (;;)
    {
        if (left.FirstLength == 0)
        {
            if (left.SecondLength == 0)
                return right.FirstLength == 0 && right.SecondLength == 0 ? 0 : -1;
            left = {left.Second, left.SecondLength, nullptr, 0};
        }
        if (right.FirstLength == 0)
        {
            if (right.SecondLength == 0)
                return 1;
            right = {right.Second, right.SecondLength, nullptr, 0};
        }
        const size_t common = std::min(left.FirstLength, right.FirstLength);
        const int order = CompareUnits(left.First, right.First, common);
        if (order != 0)
            return order;
        left.First += common;
        left.FirstLength -= common;
        right.First += common;
        right.FirstLength -= common;
    }
}

// The index of the first entry from from on whose key does not order before key. Doubling steps find an
// entry at or behind the wanted place; a binary search then runs between the last two steps. Few
// comparisons whether the wanted place is near from or far away.
size_t LowerBound(const std::vector<FileTrustEntry>& entries, size_t from, const Pieces& key) noexcept
{
    size_t low = from;
    size_t step = 1;
    size_t high = from;
    while (high < entries.size() && ComparePieces(KeyOf(entries[high]), key) < 0)
    {
        low = high + 1;
        high = from + step;
        step *= 2;
    }
    high = std::min(high, entries.size());
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (ComparePieces(KeyOf(entries[middle]), key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Whether every key of entries orders after the one before it: in key order, each key once. What Find's
// search and the next merge rely on. For the invariant checks only.
bool IsStrictlyInKeyOrder(const std::vector<FileTrustEntry>& entries) noexcept
{
    for (size_t i = 1; i < entries.size(); ++i)
    {
        if (ComparePieces(KeyOf(entries[i - 1]), KeyOf(entries[i])) >= 0)
            return false;
    }
    return true;
}

// The batch in key order, the first added of equal keys first; all keys share the prefix, so the
// suffixes alone decide. Then the repeats of each key go.
void SortAndDropRepeats(const FileTrustKeyText& text, std::vector<FileTrustEntry>& pending)
{
    std::vector<uint8_t> repeats;
    SortBySuffix(text.Units.data(), pending.data(), pending.size(), repeats);
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i)
    {
        if (!repeats[i])
            pending[kept++] = pending[i];
    }
    pending.resize(kept);
    REVUVIREZ_DCHECK(IsStrictlyInKeyOrder(pending));
}

// Where each of the pending keys goes among the present entries: the count of present keys before it.
// The new keys come in order, so each search starts where the previous one ended. A key already present
// is not inserted: pending keeps the others, in place and in order, and the places are theirs.
std::vector<size_t> KeepNewKeys(const std::vector<FileTrustEntry>& entries,
                                std::vector<FileTrustEntry>& pending)
{
    std::vector<size_t> places;
    places.reserve(pending.size());
    size_t kept = 0;
    size_t from = 0;
    for (const FileTrustEntry& entry : pending)
    {
        const Pieces key = KeyOf(entry);
        from = LowerBound(entries, from, key);
        if (from < entries.size() && ComparePieces(KeyOf(entries[from]), key) == 0)
            continue;
        places.push_back(from);
        pending[kept++] = entry;
    }
    pending.resize(kept);
    return places;
}

// Puts each pending entry at its place among the present ones, which has room for them already. From
// the back, each present entry moves up by the count of new ones that go before it.
void MergeInPlace(std::vector<FileTrustEntry>& entries, const std::vector<FileTrustEntry>& pending,
                  const std::vector<size_t>& places) noexcept
{
    const size_t present = entries.size();
    entries.resize(present + pending.size()); // within the room reserved: no allocation
    size_t read = present;
    size_t write = entries.size();
    for (size_t i = pending.size(); i-- > 0;)
    {
        // The places come in key order, so none lies behind the present entries not yet moved.
        REVUVIREZ_DCHECK(places[i] <= read);
        while (read > places[i])
            entries[--write] = entries[--read];
        entries[--write] = pending[i];
    }
    // The present entries before the first new key stay where they are; the new keys fell between the
    // present ones, each where its order puts it.
    REVUVIREZ_DCHECK(write == read);
    REVUVIREZ_DCHECK(IsStrictlyInKeyOrder(entries));
}

} // namespace

std::wstring FileTrustEntry::Key() const
{
    const Pieces key = KeyOf(*this);
    std::wstring text;
    text.reserve(key.FirstLength + key.SecondLength);
    text.append(key.First, key.FirstLength);
    text.append(key.Second, key.SecondLength);
    return text;
}

FileTrustBatch::FileTrustBatch(std::wstring_view prefix) : Text(std::make_unique<FileTrustKeyText>())
{
    Text->Units.assign(prefix.begin(), prefix.end());
    Text->PrefixLength = static_cast<uint32_t>(prefix.size());
}

void FileTrustBatch::Reserve(size_t records, size_t units) noexcept
{
    // Without the room the batch grows as it goes.
    IgnoreResult(NoThrow([&] {
        if (!Text)
            Text = std::make_unique<FileTrustKeyText>();
        Pending.reserve(records);
        Text->Units.reserve(Text->PrefixLength + units);
    }));
}

void FileTrustBatch::Add(std::wstring_view suffix, const FileTrustRecord& record)
{
    if (!Text) // a batch that went into a table starts again, with no prefix
        Text = std::make_unique<FileTrustKeyText>();
    std::vector<wchar_t>& units = Text->Units;
    const size_t offset = units.size();
    try
    {
        // A zero unit behind each suffix keeps the offsets of any two keys apart, empty suffixes too,
        // so that the offsets tell the order in which the keys were added.
        units.insert(units.end(), suffix.begin(), suffix.end());
        units.push_back(L'\0');
        Pending.push_back(
            {record, Text.get(), static_cast<uint32_t>(offset), static_cast<uint32_t>(suffix.size())});
    }
    catch (const std::bad_alloc&)
    {
        units.resize(offset);
        throw;
    }
}

const FileTrustRecord* FileTrustTable::Find(std::wstring_view key) const noexcept
{
    const Pieces wanted = {key.data(), key.size(), nullptr, 0};
    const size_t at = LowerBound(Entries, 0, wanted);
    if (at == Entries.size() || ComparePieces(KeyOf(Entries[at]), wanted) != 0)
        return nullptr;
    return &Entries[at].Record;
}

FileTrustRecord* FileTrustTable::Find(std::wstring_view key) noexcept
{
    return const_cast<FileTrustRecord*>(static_cast<const FileTrustTable*>(this)->Find(key));
}

bool FileTrustTable::Insert(std::wstring_view key, const FileTrustRecord& record)
{
    FileTrustBatch batch(std::wstring_view{});
    batch.Add(key, record);
    return Insert(std::move(batch)) == 1;
}

size_t FileTrustTable::Insert(FileTrustBatch&& batch)
{
    // Takes the batch's text and entries, so that it is empty however this ends.
    std::unique_ptr<FileTrustKeyText> text = std::move(batch.Text);
    std::vector<FileTrustEntry> pending = std::move(batch.Pending);
    batch.Pending.clear();
    if (pending.empty())
        return 0;

    SortAndDropRepeats(*text, pending);
    Texts.reserve(Texts.size() + 1);
    if (Entries.empty())
    {
        // Nothing below allocates.
        Entries.swap(pending);
        Texts.push_back(std::move(text));
        REVUVIREZ_DCHECK(IsStrictlyInKeyOrder(Entries));
        return Entries.size();
    }

    const std::vector<size_t> places = KeepNewKeys(Entries, pending);
    if (pending.empty())
        return 0;
    Entries.reserve(Entries.size() + pending.size());
    // Nothing below allocates.
    Texts.push_back(std::move(text));
    MergeInPlace(Entries, pending, places);
    return pending.size();
}

void FileTrustTable::Clear() noexcept
{
    Entries.clear();
    Texts.clear();
}

} // namespace RevuvIrez
