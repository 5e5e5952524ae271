#include "SuffixSort.h"

#include "util/Check.h"

#include <algorithm>
#include <utility>

namespace RevuvIrez
{

namespace
{
// <0, 0 or >0 as the suffix of left orders before, with or after that of right, both alike before depth:
// code units as unsigned 16-bit values, a proper prefix first.
int CompareSuffixes(const wchar_t* units, const FileTrustEntry& left, const FileTrustEntry& right,
                    size_t depth) noexcept
{
    const size_t common = std::min(left.Length, right.Length);
    const wchar_t* leftUnits = units + left.Offset;
    const wchar_t* rightUnits = units + right.Offset;
    for (size_t i = depth; i < common; ++i)
    {
        if (leftUnits[i] != rightUnits[i])
            return CodeUnitValue(leftUnits[i]) < CodeUnitValue(rightUnits[i]) ? -1 : 1;
    }
    return left.Length < right.Length ? -1 : (left.Length > right.Length ? 1 : 0);
}

// Whether count entries are in the order SortBySuffix promises, each repeat of a key marked and nothing
// else: what the table's merge relies on. For the invariant check only.
[[maybe_unused]] bool IsSortedBySuffix(const wchar_t* units, const FileTrustEntry* entries, size_t count,
                                       const uint8_t* repeats) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        const int order = i == 0 ? -1 : CompareSuffixes(units, entries[i - 1], entries[i], 0);
        if (order > 0 || (order == 0 && entries[i - 1].Offset >= entries[i].Offset))
            return false;
        if ((repeats[i] != 0) != (order == 0))
            return false;
    }
    return true;
}

// Sorting the entries of one batch, whose keys differ in their suffixes only: by suffix, a proper
// prefix first, and entries of equal suffixes in the order they were added (by offset), each repeat of
// a key marked in Repeats. A three-way radix quicksort on four code units at a time: the units that
// suffixes share are read about once rather than again in every comparison, which matters for paths
// with long common beginnings. Each entry's next eight units wait in its cache, so that splitting a
// range reads one array from end to end, and the keys' text is read only when a range goes eight units
// deeper. (Measured on 100,000 paths: about half the time of std::sort with comparisons.)
class SuffixSort
{
public:
    // The next units of an entry's suffix: four of them from the range's depth on, and the four behind.
    struct Cache
    {
        uint64_t Now;
        uint64_t Next;
    };

    // Sorts count entries; caches and repeats have room for as many, repeats all zero.
    SuffixSort(const wchar_t* units, FileTrustEntry* entries, Cache* caches, uint8_t* repeats)
        : Units(units), Entries(entries), Caches(caches), Repeats(repeats)
    {
    }

    void Sort(size_t count) noexcept
    {
        Fill(0, count, 0);
        Sort(0, count, 0, true, Budget(count));
    }

private:
    static constexpr size_t SmallRange = 12;
    static constexpr size_t UnitsPerStep = 4;
    static constexpr int UnitBits = 16;
    static constexpr uint64_t LastUnitMask = 0xFFFF;

    // How many splits at one depth a range may take before it is sorted by comparisons instead, which
    // bounds what unlucky pivots could cost.
    static int Budget(size_t count) noexcept
    {
        int levels = 0;
        for (; count > 1; count /= 2)
            ++levels;
        return 2 * levels + 4;
    }

    // Four units of entry's suffix from depth on, 16 bits each and zeros behind its end: as numbers they
    // order as the texts do, except that the end and a zero unit look alike. So a value whose last unit
    // is zero decides nothing on its own (see Sort).
    uint64_t Pack(const FileTrustEntry& entry, size_t depth) const noexcept
    {
        // Indexed from the key's start: a pointer past its end is never formed, not even unread.
        const wchar_t* key = Units + entry.Offset;
        if (depth + UnitsPerStep <= entry.Length)
            return (uint64_t{CodeUnitValue(key[depth])} << 48) |
                   (uint64_t{CodeUnitValue(key[depth + 1])} << 32) | (CodeUnitValue(key[depth + 2]) << 16) |
                   CodeUnitValue(key[depth + 3]);
        uint64_t packed = 0;
        for (size_t i = 0; i < UnitsPerStep; ++i)
            packed = (packed << UnitBits) | (depth + i < entry.Length ? CodeUnitValue(key[depth + i]) : 0);
        return packed;
    }

    // The caches of a range whose depth is depth, read from the keys' text.
    void Fill(size_t first, size_t last, size_t depth) noexcept
    {
        for (size_t i = first; i < last; ++i)
            Caches[i] = {Pack(Entries[i], depth), Pack(Entries[i], depth + UnitsPerStep)};
    }

    // The caches of a range four units deeper: from the units behind, or else from the text.
    void Deepen(size_t first, size_t last, size_t depth, bool& nextCached) noexcept
    {
        if (nextCached)
        {
            for (size_t i = first; i < last; ++i)
                Caches[i].Now = Caches[i].Next;
        }
        else
        {
            Fill(first, last, depth + UnitsPerStep);
        }
        nextCached = !nextCached;
    }

    void Swap(size_t left, size_t right) noexcept
    {
        std::swap(Entries[left], Entries[right]);
        std::swap(Caches[left], Caches[right]);
    }

    // Whether left goes before right, and whether they are the same, their suffixes alike before depth.
    bool Before(const FileTrustEntry& left, const FileTrustEntry& right, size_t depth) const noexcept
    {
        const int order = CompareFrom(left, right, depth);
        return order != 0 ? order < 0 : left.Offset < right.Offset;
    }
    int CompareFrom(const FileTrustEntry& left, const FileTrustEntry& right, size_t depth) const noexcept
    {
        return CompareSuffixes(Units, left, right, depth);
    }

    // Marks the repeats in a range that is in its final order.
    void MarkRepeats(size_t first, size_t last, size_t depth) noexcept
    {
        for (size_t i = first + 1; i < last; ++i)
            Repeats[i] = CompareFrom(Entries[i - 1], Entries[i], depth) == 0 ? 1 : 0;
    }

    // Sorts a range by comparisons; its caches are of no further use.
    void SortByComparison(size_t first, size_t last, size_t depth) noexcept
    {
        std::sort(Entries + first, Entries + last,
                  [this, depth](const FileTrustEntry& left, const FileTrustEntry& right) {
                      return Before(left, right, depth);
                  });
        MarkRepeats(first, last, depth);
    }

    // The parts a range splits into around its pivot: from the range's first entry to Below the cached
    // units are below the pivot, from Below to Above equal to it, from Above to the range's end above it.
    struct Split
    {
        uint64_t Pivot;
        size_t Below;
        size_t Above;
    };

    // Splits a range three ways by its entries' cached units, around the median of those of its first,
    // middle and last entries.
    Split Partition(size_t first, size_t last) noexcept
    {
        const uint64_t a = Caches[first].Now;
        const uint64_t b = Caches[first + (last - first) / 2].Now;
        const uint64_t c = Caches[last - 1].Now;
        const uint64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        size_t below = first;
        size_t above = last;
        for (size_t at = first; at < above;)
        {
            if (Caches[at].Now < pivot)
            {
                if (below != at) // no move while nothing has been equal yet
                    Swap(below, at);
                ++below;
                ++at;
            }
            else if (Caches[at].Now > pivot)
                Swap(at, --above);
            else
                ++at;
        }
        // The pivot is the value of one of the range's entries, so the equal part holds that entry at least:
        // every split makes the parts around it smaller than the range, and the sort ends.
        REVUVIREZ_DCHECK(below < above);
        return {pivot, below, above};
    }

    // Sorts a short range by insertion, comparing from depth on; its caches are of no further use.
    void SortShortRange(size_t first, size_t last, size_t depth) noexcept
    {
        for (size_t at = first + 1; at < last; ++at)
        {
            const FileTrustEntry moving = Entries[at];
            size_t to = at;
            for (; to > first && Before(moving, Entries[to - 1], depth); --to)
                Entries[to] = Entries[to - 1];
            Entries[to] = moving;
        }
        MarkRepeats(first, last, depth);
    }

    void Sort(size_t first, size_t last, size_t depth, bool nextCached, int budget) noexcept
    {
        while (last - first > SmallRange)
        {
            if (budget-- == 0)
            {
                SortByComparison(first, last, depth);
                return;
            }
            const Split split = Partition(first, last);
            const size_t below = split.Below;
            const size_t above = split.Above;
            // The equal part goes four units deeper, unless its last unit is zero: its suffixes may end
            // there, and comparisons sort it (and mark its repeats).
            const size_t belowCount = below - first;
            const size_t equalCount = above - below;
            const size_t aboveCount = last - above;
            if ((split.Pivot & LastUnitMask) == 0)
            {
                SortByComparison(below, above, depth);
            }
            else if (equalCount >= belowCount && equalCount >= aboveCount)
            {
                // The two smaller parts by recursion and the largest by the loop, so that the recursion
                // goes no deeper than the halvings of the range.
                Sort(first, below, depth, nextCached, budget);
                Sort(above, last, depth, nextCached, budget);
                first = below;
                last = above;
                if (equalCount > SmallRange)
                    Deepen(first, last, depth, nextCached);
                depth += UnitsPerStep;
                budget = Budget(equalCount);
                continue;
            }
            else
            {
                bool deeperNextCached = nextCached;
                if (equalCount > SmallRange)
                    Deepen(below, above, depth, deeperNextCached);
                Sort(below, above, depth + UnitsPerStep, deeperNextCached, Budget(equalCount));
            }
            if (belowCount >= aboveCount)
            {
                Sort(above, last, depth, nextCached, budget);
                last = below;
            }
            else
            {
                Sort(first, below, depth, nextCached, budget);
                first = above;
            }
        }
        SortShortRange(first, last, depth);
    }

    const wchar_t* Units;
    FileTrustEntry* Entries;
    Cache* Caches;
    uint8_t* Repeats;
};
} // namespace

void SortBySuffix(const wchar_t* units, FileTrustEntry* entries, size_t count, std::vector<uint8_t>& repeats)
{
    std::vector<SuffixSort::Cache> caches(count);
    repeats.assign(count, 0);
    SuffixSort(units, entries, caches.data(), repeats.data()).Sort(count);
    REVUVIREZ_DCHECK(IsSortedBySuffix(units, entries, count, repeats.data()));
}

} // namespace RevuvIrez
