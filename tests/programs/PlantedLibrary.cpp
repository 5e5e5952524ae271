// A library planted in an installed hall's folder under the name of a platform library (version.dll,
// bcrypt.dll, gdiplus.dll): it exports nothing and only records being loaded, by appending a line to the
// file that REVUVIREZ_PLANTED_LOG names: its own path, a blank, and "static" when the loader loaded it for
// an import table while starting the process or "dynamic" for a load at run time. A program that takes a
// platform library from its own folder loads it; one that loads them from the system folder never does.
#include "util/UniqueHandle.h"

#include <windows.h>

namespace
{
void RecordLoad(HINSTANCE self, bool atStart) noexcept
{
    wchar_t logPath[MAX_PATH] = {};
    const DWORD logLength = GetEnvironmentVariableW(L"REVUVIREZ_PLANTED_LOG", logPath, MAX_PATH);
    if (logLength == 0 || logLength >= MAX_PATH)
        return;
    char line[MAX_PATH + 16] = {};
    // Narrow and cut to MAX_PATH characters: enough to tell which library of the hall was loaded.
    DWORD length = GetModuleFileNameA(self, line, MAX_PATH);
    for (const char* c = atStart ? " static\n" : " dynamic\n"; *c != '\0'; ++c)
        line[length++] = *c;
    // Kernel32 only, as DllMain allows; the file is opened for each record so that loads in several
    // processes all land in it.
    const RevuvIrez::UniqueHandle file(CreateFileW(
        logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
        /* lpSecurityAttributes */ nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
    if (!file)
        return;
    DWORD written = 0;
    // A record that cannot be written is as good as none, and the test would miss the load: DllMain has
    // no other way to tell.
    (void)WriteFile(file.get(), line, length, &written, /* lpOverlapped */ nullptr);
}
} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved)
{
    // For DLL_PROCESS_ATTACH the reserved argument is null for a load at run time and not null for one
    // made for an import table at the process's start.
    if (reason == DLL_PROCESS_ATTACH)
        RecordLoad(instance, reserved != nullptr);
    return TRUE;
}
