// The one way to drop a result on purpose.
#pragma once

namespace RevuvIrez
{

// Drops the result of a call whose failure changes nothing for the caller (a close, a trace, a best
// effort), so that a reader, and a search, can tell a result dropped on purpose from one forgotten.
// Say why at the call.
template <typename Result> constexpr void IgnoreResult(const Result&) noexcept {}

} // namespace RevuvIrez
