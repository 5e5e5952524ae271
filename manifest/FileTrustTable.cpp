#include "FileTrustTable.h"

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
// FNV-1a over the key's code units, each as an unsigned 16-bit value: cheap, and the same however a key
// is cut into prefix and suffix. It is no defence against keys chosen to collide. Anyone with the host
// can seal a manifest (its key is in every binary), but whoever can put one into a hall can replace the
// hall's libraries as well: keys sealed to collide only make the start slow.
constexpr uint32_t HashBasis = 2166136261u;
constexpr uint32_t HashPrime = 16777619u;

uint32_t HashUnits(uint32_t hash, std::wstring_view units) noexcept
{
    for (const wchar_t unit : units)
        hash = (hash ^ static_cast<uint16_t>(unit)) * HashPrime;
    return hash;
}

// The fewest slots an index has once it has any.
constexpr size_t MinimumSlots = 16;
// More entries than a 32-bit process could hold; below it, neither a slot's entry number nor the count
// of slots can overflow.
constexpr size_t MaximumEntries = size_t{1} << 28;

// Room in items for at least count, doubling the room it had where that is more: a pass of many small
// manifests then moves the entries before it a few times in all, not once a manifest. When the doubled
// room cannot be had, just count. Throws std::bad_alloc, leaving items as it was.
template <typename Item> void ReserveGrowing(std::vector<Item>& items, size_t count)
{
    if (count <= items.capacity())
        return;
    const size_t doubled = std::min(2 * items.capacity(), items.max_size());
    if (doubled > count)
    {
        try
        {
            items.reserve(doubled);
            return;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    items.reserve(count);
}

// The text of a batch whose keys begin with prefix. Throws std::bad_alloc.
std::unique_ptr<FileTrustKeyText> MakeKeyText(std::wstring_view prefix)
{
    auto text = std::make_unique<FileTrustKeyText>();
    text->Units.assign(prefix.begin(), prefix.end());
    text->PrefixLength = static_cast<uint32_t>(prefix.size());
    text->PrefixHash = HashUnits(HashBasis, prefix);
    return text;
}

std::wstring_view PrefixOf(const FileTrustEntry& entry) noexcept
{
    return {entry.Text->Units.data(), entry.Text->PrefixLength};
}

std::wstring_view SuffixOf(const FileTrustEntry& entry) noexcept
{
    return {entry.Text->Units.data() + entry.Offset, entry.Length};
}

// Whether left and right, each a text in two pieces, hold the same code units.
bool SameText(std::wstring_view leftFirst, std::wstring_view leftSecond, std::wstring_view rightFirst,
              std::wstring_view rightSecond) noexcept
{
    if (leftFirst.size() + leftSecond.size() != rightFirst.size() + rightSecond.size())
        return false;
    // Step through both in runs that lie within one piece of each.
    while (!leftFirst.empty() || !leftSecond.empty())
    {
        if (leftFirst.empty())
            std::swap(leftFirst, leftSecond);
        if (rightFirst.empty())
            std::swap(rightFirst, rightSecond);
        const size_t common = std::min(leftFirst.size(), rightFirst.size());
        if (leftFirst.substr(0, common) != rightFirst.substr(0, common))
            return false;
        leftFirst.remove_prefix(common);
        rightFirst.remove_prefix(common);
    }
    return true;
}
} // namespace

std::wstring FileTrustEntry::Key() const
{
    const std::wstring_view prefix = PrefixOf(*this);
    const std::wstring_view suffix = SuffixOf(*this);
    std::wstring text;
    text.reserve(prefix.size() + suffix.size());
    text.append(prefix);
    text.append(suffix);
    return text;
}

FileTrustBatch::FileTrustBatch(std::wstring_view prefix) : Text(MakeKeyText(prefix)) {}

void FileTrustBatch::Reserve(size_t records, size_t units) noexcept
{
    // Without the room the batch grows as it goes.
    IgnoreResult(NoThrow([&] {
        if (!Text)
            Text = MakeKeyText(std::wstring_view{});
        Pending.reserve(records);
        Text->Units.reserve(Text->PrefixLength + units);
    }));
}

void FileTrustBatch::Add(std::wstring_view suffix, const FileTrustRecord& record)
{
    if (!Text) // a batch that went into a table starts again, with no prefix
        Text = MakeKeyText(std::wstring_view{});
    std::vector<wchar_t>& units = Text->Units;
    const size_t offset = units.size();
    try
    {
        units.insert(units.end(), suffix.begin(), suffix.end());
        Pending.push_back({record, Text.get(), static_cast<uint32_t>(offset),
                           static_cast<uint32_t>(suffix.size()), HashUnits(Text->PrefixHash, suffix)});
    }
    catch (const std::bad_alloc&)
    {
        units.resize(offset);
        throw;
    }
}

size_t FileTrustTable::HomeSlot(uint32_t hash) const noexcept
{
    // The high bits of a multiplicative spread: FNV-1a's low bits see only the low bits of each unit.
    return static_cast<size_t>((hash * 0x9E3779B9u) >> SlotShift);
}

size_t FileTrustTable::Probe(uint32_t hash, std::wstring_view prefix, std::wstring_view suffix) const noexcept
{
    const size_t mask = Slots.size() - 1;
    // At least half of the slots are free, so the probe ends.
    for (size_t at = HomeSlot(hash);; at = (at + 1) & mask)
    {
        const Slot& slot = Slots[at];
        if (slot.Entry == 0)
            return at;
        if (slot.Hash != hash)
            continue;
        const FileTrustEntry& entry = Entries[slot.Entry - 1];
        if (SameText(PrefixOf(entry), SuffixOf(entry), prefix, suffix))
            return at;
    }
}

bool FileTrustTable::Index(const FileTrustEntry& entry, size_t index) noexcept
{
    REVUVIREZ_DCHECK(2 * (index + 1) <= Slots.size());
    Slot& slot = Slots[Probe(entry.Hash, PrefixOf(entry), SuffixOf(entry))];
    if (slot.Entry != 0)
        return false;
    slot = {entry.Hash, static_cast<uint32_t>(index + 1)};
    return true;
}

bool FileTrustTable::IndexIsWhole() const noexcept
{
    size_t used = 0;
    for (const Slot& slot : Slots)
        used += slot.Entry != 0 ? 1 : 0;
    if (used != Entries.size() || 2 * used > Slots.size())
        return false;
    for (size_t i = 0; i < Entries.size(); ++i)
    {
        const FileTrustEntry& entry = Entries[i];
        if (Slots[Probe(entry.Hash, PrefixOf(entry), SuffixOf(entry))].Entry != i + 1)
            return false;
    }
    return true;
}

const FileTrustRecord* FileTrustTable::Find(std::wstring_view key) const noexcept
{
    if (Slots.empty())
        return nullptr;
    const Slot& slot = Slots[Probe(HashUnits(HashBasis, key), key, std::wstring_view{})];
    return slot.Entry != 0 ? &Entries[slot.Entry - 1].Record : nullptr;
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

std::vector<FileTrustTable::Slot> FileTrustTable::MakeRoom(size_t most)
{
    if (most > MaximumEntries)
        throw std::bad_alloc();
    ReserveGrowing(Texts, Texts.size() + 1);
    std::vector<Slot> grown;
    if (2 * most > Slots.size())
    {
        size_t count = MinimumSlots;
        while (count < 2 * most)
            count *= 2;
        grown.assign(count, Slot{0, 0});
    }
    if (!Entries.empty()) // an empty table takes the batch's own entries
        ReserveGrowing(Entries, most);
    return grown;
}

void FileTrustTable::Regrow(std::vector<Slot>& grown) noexcept
{
    Slots.swap(grown);
    SlotShift = 32;
    for (size_t count = Slots.size(); count > 1; count /= 2)
        --SlotShift;
    // The present keys differ from each other: each goes to the first free slot of its probe.
    const size_t mask = Slots.size() - 1;
    for (const Slot& slot : grown)
    {
        if (slot.Entry == 0)
            continue;
        size_t at = HomeSlot(slot.Hash);
        while (Slots[at].Entry != 0)
            at = (at + 1) & mask;
        Slots[at] = slot;
    }
}

size_t FileTrustTable::Insert(FileTrustBatch&& batch)
{
    // Takes the batch's text and entries, so that it is empty however this ends.
    std::unique_ptr<FileTrustKeyText> text = std::move(batch.Text);
    std::vector<FileTrustEntry> pending = std::move(batch.Pending);
    batch.Pending.clear();
    if (pending.empty())
        return 0;

    const size_t present = Entries.size();
    std::vector<Slot> grown = MakeRoom(present + pending.size());
    // Nothing below allocates.
    if (!grown.empty())
        Regrow(grown);
    if (present == 0)
    {
        // The batch's entries become the table's in place: each kept one moves down over the repeats
        // before it, which the index has seen already.
        Entries.swap(pending);
        size_t kept = 0;
        for (size_t i = 0; i < Entries.size(); ++i)
        {
            const FileTrustEntry entry = Entries[i];
            if (Index(entry, kept))
                Entries[kept++] = entry;
        }
        Entries.resize(kept); // shrinking: no allocation
    }
    else
    {
        for (const FileTrustEntry& entry : pending)
        {
            if (Index(entry, Entries.size()))
                Entries.push_back(entry); // within the room reserved
        }
    }
    const size_t inserted = Entries.size() - present;
    if (inserted != 0)
        Texts.push_back(std::move(text)); // within the room reserved
    REVUVIREZ_DCHECK(IndexIsWhole());
    return inserted;
}

void FileTrustTable::Clear() noexcept
{
    Entries.clear();
    Texts.clear();
    Slots.clear();
    SlotShift = 32;
}

} // namespace RevuvIrez
