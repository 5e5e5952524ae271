// The text rules of the component library locator: how a raw value of "Morix.ini" is taken, how a
// relative name is placed beside a configuration file or behind the default folder, and what a
// redirect value leads to. Pure text code with no Windows header, so it also builds natively.
#pragma once

#include "util/BoundedText.h" // PathCapacity

namespace RevuvIrez
{

// Absolute redirects followed at most from one start file; one more makes the resolution fail, which
// also ends a chain that comes back to a file already visited.
constexpr int MaxAbsoluteRedirects = 8;

// 1 when text is missing, empty, or made of blanks and tabs only.
[[nodiscard]] int IsBlankText(const wchar_t* text) noexcept;

// raw without its leading and trailing blanks and tabs (inner ones kept, so "C:\Program Files\x.dll"
// survives), copied only when it fits capacity. The destination is zeroed first and stays empty on 0.
[[nodiscard]] int TrimComponentValue(const wchar_t* raw, wchar_t* destination, int capacity) noexcept;

// tail placed in the directory of baseFile: baseFile up to its last separator (backslash or forward
// slash, whichever comes later), or baseFile and a backslash when it has none. 0 and an empty
// destination for an empty base or a result that does not fit.
[[nodiscard]] int JoinWithFileDir(const wchar_t* baseFile, const wchar_t* tail, wchar_t* destination,
                                  int capacity) noexcept;

// prefix, a backslash and value when prefix holds anything but blanks and tabs, else value alone, into
// PathCapacity characters. No separator is merged. 0 and an empty destination when it does not fit.
[[nodiscard]] int PrefixDefaultPath(const wchar_t* prefix, const wchar_t* value,
                                    wchar_t* destination) noexcept;

// What the "Redirect"/"Path" value of a configuration file leads to.
enum class RedirectStep
{
    Final,  // destination holds the configuration file
    Follow, // destination holds an absolute target whose own redirect is read next
    Failed, // the result does not fit; destination is empty
};

// The step for the redirect value read from current: no redirect (empty or blank value) keeps
// current; a relative target is placed in current's directory and ends the chain; an absolute target,
// taken whole as read, is followed.
[[nodiscard]] RedirectStep DecideRedirect(const wchar_t* current, const wchar_t* value, wchar_t* destination,
                                          int capacity) noexcept;

} // namespace RevuvIrez
