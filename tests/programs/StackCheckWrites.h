// The writes that StackCheckProbe.exe and StackCheckLibrary.dll make into their own stack frames, so that
// each image has the guarded functions compiled into it. The count comes from the command line: the
// compiler cannot tell that a write runs past its array, and neither warns nor leaves the write out.
#pragma once

#include <cstring>

namespace StackCheckWrites
{

// The size of the local arrays written into.
constexpr unsigned LocalBytes = 16;

// Writes count bytes, one at a time, into a local array; the function's guard copy lies just past the
// array. The writes go through a pointer read back from a volatile, whose target the compiler cannot
// know: through the array itself, it would take a write past the end as impossible and stop the loop at
// the array's size. Returns the sum of the bytes written, so that the writes are not left out.
inline __attribute__((noinline)) unsigned WriteLocal(unsigned count)
{
    unsigned char local[LocalBytes] = {};
    unsigned char* volatile target = local;
    for (unsigned i = 0; i < count; ++i)
        target[i] = static_cast<unsigned char>(0xA5 ^ i);
    unsigned sum = 0;
    for (unsigned i = 0; i < count && i < LocalBytes; ++i)
        sum += local[i];
    return sum;
}

// Copies count bytes with memcpy into a local array, whose size _FORTIFY_SOURCE's memcpy knows: a count
// over it is stopped before the copy. Returns the sum of the bytes copied.
inline __attribute__((noinline)) unsigned CopyLocal(const unsigned char* source, unsigned count)
{
    unsigned char local[LocalBytes];
    std::memcpy(local, source, count);
    unsigned sum = 0;
    for (unsigned i = 0; i < count && i < LocalBytes; ++i)
        sum += local[i];
    return sum;
}

} // namespace StackCheckWrites
