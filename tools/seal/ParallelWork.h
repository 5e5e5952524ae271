// Work on many files at once: each file's read and digest are independent of the others', and the
// digest is what a run spends most of its time on.
#pragma once

#include <cstddef>
#include <functional>

namespace RevuvIrez
{

// Calls work(i) for every i below count, on as many threads as the processor has cores (at most eight,
// and none for fewer than four calls each), and returns once every call has. work must not throw and must
// touch nothing that another call does but its own i. Where no thread can be started, the calls are made on
// this one.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& work) noexcept;

} // namespace RevuvIrez
