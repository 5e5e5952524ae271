/* The check routine of the Control Flow Guard audit build (REVUVIREZ_CFG_AUDIT): every image's
 * __guard_check_icall_fptr points here (cmake/RevuvIrezLoadConfig.c). Each indirect call that clang
 * checks is counted, and one that a Windows enforcing the guard would refuse is written down; the call
 * then goes on, so that one run lists every such call.
 *
 * A call is refused as the platform decides it, from the images themselves and not from Wine, which
 * checks nothing: the image that holds the target is found by its address; a target outside every image,
 * or in an image without GUARD_CF, passes. Otherwise the target must be listed in that image's
 * GuardCFFunctionTable. The platform keeps two bits for each 16 bytes: an entry at a 16-byte boundary
 * makes that address valid, an entry elsewhere every address of its 16 bytes.
 *
 * The log goes into the folder named by the environment's REVUVIREZ_CFG_AUDIT_DIR, else into the build's
 * (REVUVIREZ_CFG_AUDIT_DIR, compiled in): one file for each process, "<pid>.log", with a line for each
 * refused call as it happens and a line for each image as it ends, with how many calls it checked. This
 * file is compiled without checks of its own (-mguard=cf-nochecks), and makes no indirect call. */
#include <windows.h>

#include <stdint.h>

#ifndef REVUVIREZ_CFG_AUDIT_DIR
#error "REVUVIREZ_CFG_AUDIT_DIR names the build's folder for the audit's logs"
#endif

#define GUARD_CF_FUNCTION_TABLE_PRESENT 0x400u

static volatile LONG Checked;
static volatile LONG Refused;

/* The image that holds address, or NULL for memory outside every image. */
static const unsigned char* ImageOf(uintptr_t address)
{
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery((const void*)address, &memory, sizeof memory) != sizeof memory ||
        memory.Type != MEM_IMAGE)
        return NULL;
    return (const unsigned char*)memory.AllocationBase;
}

/* True when the image holding the target, at base, lets a call to it pass. */
static int Allowed(const unsigned char* base, uintptr_t target)
{
    const IMAGE_NT_HEADERS32* headers =
        (const IMAGE_NT_HEADERS32*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    if ((headers->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_GUARD_CF) == 0)
        return 1; /* every address of an image without the guard is valid */
    const IMAGE_DATA_DIRECTORY* directory =
        &headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
    if (headers->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG ||
        directory->VirtualAddress == 0)
        return 1; /* the loader takes an image without a load configuration as one without the guard */
    /* The 32-bit load configuration's Size, GuardCFFunctionTable, GuardCFFunctionCount and GuardFlags. */
    const unsigned char* config = base + directory->VirtualAddress;
    if (*(const uint32_t*)config < 0x5C)
        return 1;
    const uint32_t flags = *(const uint32_t*)(config + 0x58);
    if ((flags & GUARD_CF_FUNCTION_TABLE_PRESENT) == 0)
        return 0;
    const unsigned char* table = (const unsigned char*)(uintptr_t) * (const uint32_t*)(config + 0x50);
    const uint32_t count = *(const uint32_t*)(config + 0x54);
    const uint32_t stride = 4 + (flags >> 28);
    const uint32_t rva = (uint32_t)(target - (uintptr_t)base);
    /* The first entry of the target's 16 bytes, searched by halves: the table is in address order. */
    uint32_t low = 0, high = count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (*(const uint32_t*)(table + middle * stride) < (rva & ~15u))
            low = middle + 1;
        else
            high = middle;
    }
    for (; low < count; ++low)
    {
        const uint32_t entry = *(const uint32_t*)(table + low * stride);
        if ((entry >> 4) != (rva >> 4))
            break;
        if (entry == rva || (entry & 15u) != 0)
            return 1;
    }
    return 0;
}

/* A line of the log, built without the C library's formatting (so that the audit build's images import
 * nothing the others do not). Text that does not fit is cut. */
typedef struct
{
    char Text[2 * MAX_PATH + 96];
    DWORD Length;
} Line;

static void Append(Line* line, const char* text)
{
    while (*text != '\0' && line->Length < sizeof line->Text)
        line->Text[line->Length++] = *text++;
}

static void AppendNumber(Line* line, unsigned long value, unsigned radix)
{
    char digits[16];
    int count = 0;
    do
    {
        digits[count++] = "0123456789abcdef"[value % radix];
        value /= radix;
    } while (value != 0);
    while (count > 0 && line->Length < sizeof line->Text)
        line->Text[line->Length++] = digits[--count];
}

/* The file name of a module, its characters outside ASCII as '?'. */
static void AppendModuleName(Line* line, HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    DWORD name = 0;
    for (DWORD i = 0; i < length && i < MAX_PATH; ++i)
        if (path[i] == L'\\' || path[i] == L'/')
            name = i + 1;
    for (DWORD i = name; i < length && i < MAX_PATH && line->Length < sizeof line->Text; ++i)
        line->Text[line->Length++] = path[i] < 0x80 ? (char)path[i] : '?';
}

/* "NAME+0xOFFSET" for an address in an image, "0xADDRESS" outside every image. */
static void AppendPlace(Line* line, uintptr_t address)
{
    const unsigned char* base = ImageOf(address);
    if (base != NULL)
    {
        AppendModuleName(line, (HMODULE)base);
        Append(line, "+");
        address -= (uintptr_t)base;
    }
    Append(line, "0x");
    AppendNumber(line, (unsigned long)address, 16);
}

/* Appends the line to this process's log: "<pid>.log" in the folder the environment names, else in the
 * build's. */
static void WriteLog(Line* line)
{
    Append(line, "\r\n");
    wchar_t path[MAX_PATH];
    DWORD folder = GetEnvironmentVariableW(L"REVUVIREZ_CFG_AUDIT_DIR", path, MAX_PATH);
    if (folder == 0 || folder >= MAX_PATH)
    {
        static const wchar_t built[] = L"" REVUVIREZ_CFG_AUDIT_DIR;
        for (folder = 0; built[folder] != L'\0' && folder < MAX_PATH; ++folder)
            path[folder] = built[folder];
    }
    if (folder + 16 > MAX_PATH)
        return;
    path[folder] = L'\0';
    (void)CreateDirectoryW(path, NULL);
    /* "\<pid>.log", the process id's digits written backwards first. */
    wchar_t digits[12];
    int count = 0;
    for (DWORD id = GetCurrentProcessId(); count == 0 || id != 0; id /= 10)
        digits[count++] = (wchar_t)(L'0' + id % 10);
    path[folder++] = L'\\';
    while (count > 0)
        path[folder++] = digits[--count];
    path[folder++] = L'.';
    path[folder++] = L'l';
    path[folder++] = L'o';
    path[folder++] = L'g';
    path[folder] = L'\0';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    (void)WriteFile(file, line->Text, line->Length, &written, NULL);
    (void)CloseHandle(file);
}

/* Called by the stub below with the call's target and the address the check returns to. */
__attribute__((used)) static void __fastcall RecordCall(uintptr_t target,
                                                        uintptr_t site) __asm__("RevuvIrezCfgAuditRecord");
__attribute__((used)) static void __fastcall RecordCall(uintptr_t target, uintptr_t site)
{
    (void)InterlockedIncrement(&Checked);
    const unsigned char* base = ImageOf(target);
    if (base == NULL || Allowed(base, target))
        return;
    (void)InterlockedIncrement(&Refused);
    Line line = {.Length = 0};
    Append(&line, "refused: the call that follows ");
    AppendPlace(&line, site);
    Append(&line, ", to ");
    AppendPlace(&line, target);
    WriteLog(&line);
}

/* The check routine itself: the target in ECX, and every register but EAX and EDX kept, as clang's
 * checked calls expect (they keep ECX for the call that follows). */
__attribute__((naked)) void __fastcall RevuvIrezCfgAuditCheck(uintptr_t target)
{
    __asm__ volatile("pushl %eax\n\t"
                     "pushl %ecx\n\t"
                     "pushl %edx\n\t"
                     "movl 12(%esp), %edx\n\t"
                     "call RevuvIrezCfgAuditRecord\n\t"
                     "popl %edx\n\t"
                     "popl %ecx\n\t"
                     "popl %eax\n\t"
                     "ret\n\t");
}

/* How many calls this image checked and refused, as it ends (a process that is ended from outside
 * writes no such line). */
__attribute__((destructor)) static void WriteSummary(void)
{
    Line line = {.Length = 0};
    Append(&line, "checked ");
    AppendNumber(&line, (unsigned long)Checked, 10);
    Append(&line, " refused ");
    AppendNumber(&line, (unsigned long)Refused, 10);
    Append(&line, " in ");
    AppendModuleName(&line, (HMODULE)ImageOf((uintptr_t)&WriteSummary));
    WriteLog(&line);
}
