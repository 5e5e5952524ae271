// The replacement of operator new lives in a file of its own: where it is inlined beside code that
// allocates, GCC takes its free for a mismatch with that code's new.
#include "AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// How many more allocations succeed before every one fails; -1 while none is made to fail.
std::atomic<int> AllocationsLeft{-1};
} // namespace

AllocationFailure::AllocationFailure(int allowed) noexcept
{
    AllocationsLeft = allowed;
}

AllocationFailure::~AllocationFailure()
{
    AllocationsLeft = -1;
}

void* operator new(std::size_t size)
{
    for (int left = AllocationsLeft.load(); left >= 0;)
    {
        if (left == 0)
            throw std::bad_alloc();
        if (AllocationsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
