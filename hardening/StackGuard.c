// The guard value and the failure handlers that GCC's stack checks (-fstack-protector-strong) and the
// mingw-w64 headers' checked string functions (_FORTIFY_SOURCE) call, linked into every image in place of
// the compiler's libssp. libssp seeds its guard in a constructor through advapi32's CryptAcquireContextA
// and CryptGenRandom: in a library that runs inside DllMain, under the loader lock, and it loads a crypto
// provider into every process (and into every library planted under a platform library's name, whose
// DllMain then does the same). It also imports three advapi32 functions and msvcrt's _open, _write and
// _exit into every image. The guard here is seeded from the processor and the kernel32 functions the
// images import anyway, before any of the image's own code runs, and a failed check ends the process at
// once with STATUS_STACK_BUFFER_OVERRUN, the status Windows gives a failed /GS cookie check.
//
// This file is compiled without the stack checks: the seeding changes the guard while it runs.
#include <windows.h>

#include <cpuid.h>     // __get_cpuid, bit_RDRND
#include <immintrin.h> // _rdrand32_step
#include <stdint.h>

// What the guard holds until it is seeded, which it is before anything but the C run time's own start-up
// runs. Not zero, so that a guard never seeded still stops a string copy that runs into it.
#define UNSEEDED_GUARD 0x2B992DDFu

// The names and the type GCC expects (reserved names: they are the compiler's); one guard per image.
uintptr_t __stack_chk_guard = UNSEEDED_GUARD; // NOLINT(bugprone-reserved-identifier)

void __stack_chk_fail(void) __attribute__((noreturn)); // NOLINT(bugprone-reserved-identifier)
void __chk_fail(void) __attribute__((noreturn));       // NOLINT(bugprone-reserved-identifier)

// From winnt.h of newer SDKs: the processor feature that says int 0x29 (__fastfail) is there (Windows 8
// on), and the codes the two kinds of failure report with it.
#define REVUVIREZ_PF_FASTFAIL_AVAILABLE 23
#define REVUVIREZ_FAST_FAIL_STACK_COOKIE_CHECK_FAILURE 2
#define REVUVIREZ_FAST_FAIL_RANGE_CHECK_FAILURE 8

// Ends the process without running anything more of it: no exception handler, no top-level filter (the
// crash reporter's), no atexit function, no DLL detach. The stack may be in an attacker's hands, and any
// of those would return through it or call through pointers it holds.
__attribute__((noreturn)) static void EndProcessAtOnce(unsigned fastFailCode)
{
    if (IsProcessorFeaturePresent(REVUVIREZ_PF_FASTFAIL_AVAILABLE))
    {
        // __fastfail: the kernel ends the process with STATUS_STACK_BUFFER_OVERRUN and Windows Error
        // Reporting records the code. (The mingw-w64 headers of Debian 12 have no __fastfail.)
        __asm__ volatile("int $0x29" : : "c"(fastFailCode) : "memory");
    }
    // Windows 7: no fast fail. The same status as the exit code.
    TerminateProcess(GetCurrentProcess(), (UINT)STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

// A protected function's guard copy no longer matches: its frame was written past a local array.
void __stack_chk_fail(void)
{
    EndProcessAtOnce(REVUVIREZ_FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

// A checked copy or fill (memcpy, strcpy, ... with _FORTIFY_SOURCE) would have written past its buffer.
void __chk_fail(void)
{
    EndProcessAtOnce(REVUVIREZ_FAST_FAIL_RANGE_CHECK_FAILURE);
}

// The processor's random number, when it has the instruction and it delivers (Intel asks for up to ten
// tries); zero otherwise.
__attribute__((target("rdrnd"))) static unsigned ProcessorRandom(void)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_RDRND) == 0)
        return 0;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        unsigned value = 0;
        if (_rdrand32_step(&value))
            return value;
    }
    return 0;
}

// One step of a 64-bit mix (the finaliser of SplitMix64), so that every bit of every input reaches every
// bit of the guard.
static uint64_t Mix(uint64_t state, uint64_t input)
{
    uint64_t z = state + input + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The guard's value for this process and image. Without the processor's random number, the inputs are
// those of the classic /GS cookie (the time, the process and thread ids, the performance counter) and
// the addresses that ASLR chose for the stack and the image: weaker, but nothing here loads a library
// or takes a lock, which the code that runs inside DllMain must not.
static uintptr_t NewGuard(void)
{
    FILETIME now = {0, 0};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter = {{0, 0}};
    (void)QueryPerformanceCounter(&counter); // never fails from Windows XP on
    uint64_t state = Mix(0, ProcessorRandom());
    state = Mix(state, ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime);
    state = Mix(state, (uint64_t)counter.QuadPart);
    state = Mix(state, ((uint64_t)GetCurrentProcessId() << 32) | GetCurrentThreadId());
    state = Mix(state, ((uint64_t)(uintptr_t)&now << 32) | (uintptr_t)&__stack_chk_guard);
    // The lowest byte, the first in memory, is zero: a string copy stops at it and cannot write the
    // guard back as it was, and a read of an unterminated string stops before the rest of it.
    return (uintptr_t)(state >> 32) & ~(uintptr_t)0xFF;
}

// Called through the C run time's table of C initialisers (.CRT$XI*), which the mingw-w64 start-up code
// of programs and of DLLs walks before the C++ constructors and before main, WinMain or DllMain: no
// function with a guard copy is on the stack yet, so none can find the guard changed under it.
static int SeedStackGuard(void)
{
    __stack_chk_guard = NewGuard();
    return 0;
}

__attribute__((used, section(".CRT$XIB"))) static int (*const SeedStackGuardAtStart)(void) = SeedStackGuard;
