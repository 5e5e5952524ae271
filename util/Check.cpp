#include "Check.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "IgnoreResult.h"

#include <windows.h> // OutputDebugStringA, TerminateProcess, WriteFile
#endif

namespace RevuvIrez
{

#ifdef _WIN32
namespace
{
// STATUS_ASSERTION_FAILURE, the exit status of a program stopped by a failed assertion.
constexpr UINT StatusAssertionFailure = 0xC0000420;
} // namespace
#endif

void DcheckFailed(const char* condition, const char* file, int line) noexcept
{
    char text[512];
    std::snprintf(text, sizeof text, "%s(%d): Check failed: %s\n", file, line, condition);
#ifdef _WIN32
    // The host has no console: its debugger output is where a test run or a developer looks. Standard
    // error is written to directly, past the C run time's buffer, which TerminateProcess would drop.
    OutputDebugStringA(text);
    DWORD written = 0;
    IgnoreResult(WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
                           &written, /* lpOverlapped */ nullptr)); // a program without standard error
#else
    std::fputs(text, stderr);
#endif
#ifdef _WIN32
    // Ended at once with the status that names a failed assertion. Not abort(), which shows a box in a
    // windowed program, and not a crash: an unhandled exception starts Wine's debugger, which waits.
    TerminateProcess(GetCurrentProcess(), StatusAssertionFailure);
#endif
    // Elsewhere (the native fuzz build) a crash, which the fuzzer keeps its input for.
    __builtin_trap();
}

} // namespace RevuvIrez
