// Allocations made to fail on purpose, to see code meet the end of its memory. The test program that
// links AllocationFailure.cpp has its operator new replaced: it fails only while an AllocationFailure
// lives, and allocates with malloc otherwise.
#pragma once

// While it lives, the program's next allowed allocations succeed and every one after them throws
// std::bad_alloc. One at a time, on the thread that the test runs on.
class AllocationFailure
{
public:
    // Arms the failure: allowed more allocations succeed.
    explicit AllocationFailure(int allowed) noexcept;
    // Disarms it: every allocation succeeds again.
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};
