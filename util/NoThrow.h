// The boundary that no exception crosses: a window or thread procedure, an export that another module
// calls, a function that returns a status.
#pragma once

#include <type_traits>
#include <utility>

namespace RevuvIrez
{

namespace Detail
{
// Keeps a parameter out of template argument deduction (std::type_identity from C++20 on).
template <typename Type> struct NotDeduced
{
    using Is = Type;
};
} // namespace Detail

// Runs body and gives what it returns (the fallback converted to that type); fallback when an exception would
// leave it (out of memory while a text is built, a lock that cannot be taken). Say at the call what the
// fallback means for the caller.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
[[nodiscard]] Result NoThrow(typename Detail::NotDeduced<Result>::Is fallback, Body&& body) noexcept
{
    static_assert(std::is_nothrow_move_constructible_v<Result>, "the fallback is handed out in a catch");
    try
    {
        return std::forward<Body>(body)();
    }
    catch (...)
    {
        return fallback;
    }
}

// Runs body, which returns nothing: true when it ran to its end, false when an exception left it.
template <typename Body> [[nodiscard]] bool NoThrow(Body&& body) noexcept
{
    try
    {
        std::forward<Body>(body)();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace RevuvIrez
