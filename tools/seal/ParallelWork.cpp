#include "ParallelWork.h"

#include "util/IgnoreResult.h"
#include "util/NoThrow.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace RevuvIrez
{

namespace
{
// More threads than this lose time: every open and close of a file takes its turn in the one server
// of the system's objects, and a few threads keep it busy while their digests run. Measured under Wine
// on 15 cores, the medians of nine runs of verify --hall on a thousand libraries: 4 threads 217 ms,
// 6 threads 204 ms, 8 threads 233 ms.
constexpr unsigned MaxThreads = 6;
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

Meanwhile::Meanwhile(std::function<void()> work) noexcept : Work(std::move(work))
{
    IgnoreResult(NoThrow([this] { Thread = std::thread([this] { Work(); }); }));
}

Meanwhile::~Meanwhile()
{
    Wait();
}

void Meanwhile::Wait() noexcept
{
    if (Thread.joinable())
        Thread.join();
}

} // namespace RevuvIrez
