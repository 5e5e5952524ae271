/* Makes one indirect call of a kind the Control Flow Guard audit tells apart, picked by its argument,
 * for the audit's test (tests/CfgAudit_e2etest.cpp):
 *   listed    to a function the image's table lists
 *   unlisted  to a function of the image that the table does not list
 *   outside   to an image without the guard (kernel32's GetCurrentProcessId)
 *   private   to code in memory of no image
 * Every target returns at once. Exit code 0, or 2 for an argument it does not know. */
#include <windows.h>

#include <stdint.h>
#include <string.h>

/* Two functions of one instruction each, 16 bytes apart. Only the first one's address is taken in this
 * file, so only it is in the table; the second is reached from the first's address. */
__asm__(".text\n"
        ".p2align 4\n"
        ".globl _ProbeListed\n"
        "_ProbeListed:\n"
        "    ret\n"
        ".p2align 4, 0xcc\n"
        "ProbeUnlisted:\n"
        "    ret\n");
void ProbeListed(void);

typedef void (*Target)(void);
typedef DWORD(WINAPI* ProcessIdTarget)(void);

/* Taken out of the optimiser's sight, so that each call stays an indirect one. */
static Target volatile Listed = ProbeListed;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    if (wcscmp(argv[1], L"listed") == 0)
    {
        Listed();
    }
    else if (wcscmp(argv[1], L"unlisted") == 0)
    {
        const Target unlisted = (Target)((uintptr_t)Listed + 16);
        unlisted();
    }
    else if (wcscmp(argv[1], L"outside") == 0)
    {
        ProcessIdTarget volatile outside = GetCurrentProcessId;
        (void)outside();
    }
    else if (wcscmp(argv[1], L"private") == 0)
    {
        unsigned char* code = VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        if (code == NULL)
            return 3;
        code[0] = 0xC3; /* ret */
        Target volatile inPrivateMemory = (Target)(uintptr_t)code;
        inPrivateMemory();
    }
    else
    {
        return 2;
    }
    return 0;
}
