#include "ParallelWork.h"

#include "util/NoThrow.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace RevuvIrez
{

namespace
{
// More threads than this gain nothing: the file system's calls take turns in the system, and eight
// digests at once already leave the reads in front.
constexpr unsigned MaxThreads = 8;
constexpr size_t ItemsPerThread = 4;
} // namespace

void ForEachInParallel(size_t count, const std::function<void(size_t)>& work) noexcept
{
    std::atomic<size_t> next{0};
    const auto drain = [&next, count, &work]() noexcept {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    // A thread costs about as much to start as a few files cost to read: each gets a few at least.
    const size_t wanted = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads),
                                           (count + ItemsPerThread - 1) / ItemsPerThread);
    std::vector<std::thread> threads;
    // A thread that cannot be started leaves its share to the others and to this one.
    for (size_t i = 1; i < wanted; ++i)
    {
        if (!NoThrow([&] { threads.emplace_back(drain); }))
            break;
    }
    drain();
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace RevuvIrez
