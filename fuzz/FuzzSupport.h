// What every fuzz target shares: the check that aborts on a broken invariant, and the ways fuzz bytes
// become the texts the host reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The libraries' invariant checks (util/Check.h) and the targets' asserts: a build without them fuzzes less.
#ifdef NDEBUG
#error "The fuzz build enforces asserts: NDEBUG must not be defined."
#endif
#if !REVUVIREZ_DCHECK_IS_ON
#error "The fuzz build enforces the invariant checks: REVUVIREZ_DCHECK_IS_ON must be 1."
#endif

namespace FuzzSupport
{

// An invariant that does not hold is a finding like a crash: abort, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            ::FuzzSupport::Fail(__FILE__, __LINE__, #condition);                                             \
    } while (false)

// UTF-16LE code units, as the INI service and the file system hand texts to the host: two bytes each,
// an odd last byte dropped. wchar_t is 32 bits here and 16 on Windows, so only 0 to 0xFFFF occur.
inline std::wstring WideFromUtf16(const uint8_t* data, size_t size)
{
    std::wstring text;
    text.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

// One code unit per byte, as the host reads "\config.ini".
inline std::wstring WideFromBytes(const uint8_t* data, size_t size)
{
    return std::wstring(data, data + size);
}

// The text up to its first zero code unit: what a function taking a zero-terminated text sees.
inline std::wstring UpToZero(const std::wstring& text)
{
    return text.substr(0, text.find(L'\0'));
}

// A-Z to a-z, nothing else: the only case change the host makes.
inline wchar_t LowerAscii(wchar_t unit)
{
    return (unit >= L'A' && unit <= L'Z') ? static_cast<wchar_t>(unit - L'A' + L'a') : unit;
}

inline std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& unit : text)
        unit = LowerAscii(unit);
    return text;
}

inline bool HasUpperAscii(const std::wstring& text)
{
    for (wchar_t unit : text)
    {
        if (unit >= L'A' && unit <= L'Z')
            return true;
    }
    return false;
}

} // namespace FuzzSupport
