// Copies and appends that refuse rather than cut. Capacities count the terminator.
// Pure text code: no Windows header, so the parsers that use it also build natively.
#pragma once

namespace RevuvIrez
{

// Paths live in buffers of 260 characters: MAX_PATH, 259 characters and the terminator.
constexpr int PathCapacity = 260;

// What a copy leaves in the destination's places behind the copied text's terminator.
enum class CopyTail
{
    Untouched, // as they were
    Padded,    // null characters up to the copy's limit, as wcsncpy leaves them
};

// The one whole-text copy behind CopyIfFits and SafeStringCopy: copies source only when its length is
// below capacity, padding up to capacity when asked. 1, or 0 with destination untouched.
[[nodiscard]] int CopyWhole(wchar_t* destination, int capacity, const wchar_t* source,
                            CopyTail tail) noexcept;

// The one leading-part copy behind CopyCount and CopyPrefix: the first count characters of source (fewer
// when it ends before them; it is never read past its terminator), terminated, only when
// 1 <= count < capacity; padding up to index count when asked. 1, or 0 with destination untouched.
[[nodiscard]] int CopyLeading(wchar_t* destination, int capacity, const wchar_t* source, int count,
                              CopyTail tail) noexcept;

// Copies source only when its length is below capacity; otherwise destination is untouched. 1 or 0.
[[nodiscard]] int CopyIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// Copies the first count characters of source and terminates them, only when 1 <= count < capacity.
[[nodiscard]] int CopyCount(int count, wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// Appends source only when both lengths together stay below capacity; otherwise untouched. 1 or 0.
[[nodiscard]] int AppendIfFits(wchar_t* destination, int capacity, const wchar_t* source) noexcept;

// 0 (absolute) when path holds a colon anywhere or begins with a backslash; 1 (relative) otherwise,
// also for a missing or empty path and for one that begins with a forward slash.
[[nodiscard]] int IsRelativePath(const wchar_t* path) noexcept;

} // namespace RevuvIrez
