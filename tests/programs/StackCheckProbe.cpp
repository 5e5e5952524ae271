// A program built with the shipped compiler settings, for the stack checks' tests. Its command line:
//   guards               prints this program's guard and that of StackCheckLibrary.dll beside it, in hex
//   local COUNT          writes COUNT bytes into a local array of 16 in this program
//   copy COUNT           copies COUNT bytes with memcpy into a local array of 16 in this program
//   library COUNT        writes COUNT bytes into a local array of 16 in StackCheckLibrary.dll
// A write that fits ends with exit code 0; one that does not must never come back to say so. A top-level
// filter and a vectored handler, set first, end the process with exit code 5 should an exception reach
// them: the crash reporter's kind of handler, which a failed check must not run.
#include "StackCheckWrites.h"
#include "util/ModuleExport.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" uintptr_t __stack_chk_guard;

namespace
{

constexpr int Usage = 2;
constexpr int NoLibrary = 3;
// Reached only when a write past an array went unnoticed.
constexpr int WroteUnchecked = 4;
constexpr UINT HandlerRan = 5;

LONG WINAPI EndFromHandler(EXCEPTION_POINTERS*)
{
    TerminateProcess(GetCurrentProcess(), HandlerRan);
    return EXCEPTION_CONTINUE_SEARCH;
}

HMODULE LoadTestLibrary()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash == nullptr || wcscpy_s(slash + 1, MAX_PATH - (slash + 1 - path), L"StackCheckLibrary.dll") != 0)
        return nullptr;
    return LoadLibraryW(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage;
    (void)SetUnhandledExceptionFilter(EndFromHandler);
    if (AddVectoredExceptionHandler(/* First */ 1, EndFromHandler) == nullptr)
        return Usage;
    const HMODULE library = LoadTestLibrary();
    if (std::strcmp(argv[1], "guards") == 0)
    {
        const auto libraryGuard =
            RevuvIrez::GetModuleExport<uintptr_t (*)()>(library, "StackCheckLibraryGuard");
        if (libraryGuard == nullptr)
            return NoLibrary;
        std::printf("%08lx %08lx\n", static_cast<unsigned long>(__stack_chk_guard),
                    static_cast<unsigned long>(libraryGuard()));
        return 0;
    }
    if (argc < 3)
        return Usage;
    const unsigned count = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    if (std::strcmp(argv[1], "local") == 0)
        std::printf("%u\n", StackCheckWrites::WriteLocal(count));
    else if (std::strcmp(argv[1], "copy") == 0)
    {
        unsigned char source[256] = {};
        if (count > sizeof(source))
            return Usage;
        std::printf("%u\n", StackCheckWrites::CopyLocal(source, count));
    }
    else if (std::strcmp(argv[1], "library") == 0)
    {
        const auto write =
            RevuvIrez::GetModuleExport<unsigned (*)(unsigned)>(library, "StackCheckLibraryWrite");
        if (write == nullptr)
            return NoLibrary;
        std::printf("%u\n", write(count));
    }
    else
        return Usage;
    return count > StackCheckWrites::LocalBytes ? WroteUnchecked : 0;
}
