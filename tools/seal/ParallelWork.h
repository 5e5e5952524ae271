// Work on many files at once: each file's read and digest are independent of the others', and the
// digest is what a run spends most of its time on.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace RevuvIrez
{

// Calls work(i) for every i below count, on as many threads as the processor has cores (at most six,
// and none for fewer than four calls each), and returns once every call has. work must not throw and must
// touch nothing that another call does but its own i. Where no thread can be started, the calls are made on
// this one.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& work) noexcept;

// Runs work on a thread of its own while the caller goes on, until Wait, or the end of the object,
// waits for it: however the caller's scope is left, the thread has ended by then. Where no thread can be
// started, work is not run at all, so it must be work that the caller does itself when it finds it
// undone. work must not throw.
class Meanwhile
{
public:
    explicit Meanwhile(std::function<void()> work) noexcept;
    ~Meanwhile();
    Meanwhile(const Meanwhile&) = delete;
    Meanwhile& operator=(const Meanwhile&) = delete;

    void Wait() noexcept;

private:
    std::function<void()> Work;
    std::thread Thread;
};

} // namespace RevuvIrez
