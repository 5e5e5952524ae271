/*
 * Holds a table of system DLL functions, each with the earliest Windows release that has it, and
 * answers whether a given DLL and function pair is in it. The table is built once, on the first
 * request, and then shared by every caller for the rest of the run. A lookup lowers the DLL name
 * it is given, walks the table from the top and hands back a pointer to the matching row, or null
 * when there is none. That makes two rules for the rows: DLL names are written in lower case, and
 * function names in their exact case.
 */
#include "KnownImports.h"

#include <algorithm>

namespace TestHarness
{

namespace
{

// Lowers the letters A to Z and leaves every other byte as it is, so "KERNEL32.dll" becomes
// "kernel32.dll" with its digits and dot unchanged. The range test is written out instead of
// calling tolower, whose result depends on the C locale and which is undefined for a negative
// char, as a byte above 127 is where char is signed. The text is taken by value, so the caller's
// string keeps its case. An empty string comes back empty.
std::string LowerAscii(std::string text)
{
    // The reference is what makes the change stick: with a plain char the loop would lower a copy
    // of each character and return the text as it came.
    for (char& c : text)
    {
        // Both ends of the range count, so 'A' and 'Z' themselves are lowered. For 'K' the sum is
        // 75 - 65 + 97 = 107, which is 'k'. The arithmetic is done in int, hence the cast back to
        // char.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // A by-value parameter is moved out on return, so lowering a name costs no second copy of the
    // string.
    return text;
}

} // namespace

// Each function's minimum supported client as Microsoft's documentation gives it. A function that needs
// more than Windows 7 SP1 does not belong here: the programs look it up at run time and have a fallback,
// as they do for AddDllDirectory.
const std::vector<KnownImport>& KnownImports()
{
    // Being a local static, the table is built when the function is first called, so code that
    // runs during another file's static initialisation can already use it, and since C++11 two
    // threads calling at once still build it only once. The rows need no order, and they are not
    // fully sorted: FindResourceW stands after the K32 functions. A search must therefore not
    // assume sorting, as std::lower_bound would. A new row needs its DLL name in lower case with
    // the extension, or FindKnownImport can't match it.
    static const std::vector<KnownImport> imports = {
        // kernel32.dll. CompareStringOrdinal and GetTickCount64 (the latter from the static winpthreads)
        // came with Vista; the K32 forms of the process-status functions, which psapi.h gives for Windows 7
        // on, with Windows 7.
        {"kernel32.dll", "AddVectoredExceptionHandler", WindowsXP},
        {"kernel32.dll", "CloseHandle", WindowsXP},
        {"kernel32.dll", "CompareFileTime", WindowsXP},
        {"kernel32.dll", "CompareStringOrdinal", WindowsVista},
        {"kernel32.dll", "CopyFileW", WindowsXP},
        {"kernel32.dll", "CreateDirectoryW", WindowsXP},
        {"kernel32.dll", "CreateEventA", WindowsXP},
        {"kernel32.dll", "CreateEventW", WindowsXP},
        {"kernel32.dll", "CreateFileW", WindowsXP},
        {"kernel32.dll", "CreateSemaphoreA", WindowsXP},
        {"kernel32.dll", "CreateThread", WindowsXP},
        {"kernel32.dll", "DeleteCriticalSection", WindowsXP},
        {"kernel32.dll", "DeleteFileW", WindowsXP},
        {"kernel32.dll", "DuplicateHandle", WindowsXP},
        {"kernel32.dll", "EnterCriticalSection", WindowsXP},
        {"kernel32.dll", "ExpandEnvironmentStringsW", WindowsXP},
        {"kernel32.dll", "FileTimeToLocalFileTime", WindowsXP},
        {"kernel32.dll", "FileTimeToSystemTime", WindowsXP},
        {"kernel32.dll", "FindClose", WindowsXP},
        {"kernel32.dll", "FindCloseChangeNotification", WindowsXP},
        {"kernel32.dll", "FindFirstChangeNotificationW", WindowsXP},
        {"kernel32.dll", "FindFirstFileExW", WindowsXP},
        {"kernel32.dll", "FindFirstFileW", WindowsXP},
        {"kernel32.dll", "FindNextChangeNotification", WindowsXP},
        {"kernel32.dll", "FindNextFileW", WindowsXP},
        {"kernel32.dll", "FlushFileBuffers", WindowsXP},
        {"kernel32.dll", "FormatMessageA", WindowsXP},
        {"kernel32.dll", "FormatMessageW", WindowsXP},
        {"kernel32.dll", "FreeLibrary", WindowsXP},
        {"kernel32.dll", "GetConsoleMode", WindowsXP},
        {"kernel32.dll", "GetCurrentProcess", WindowsXP},
        {"kernel32.dll", "GetCurrentProcessId", WindowsXP},
        {"kernel32.dll", "GetCurrentThread", WindowsXP},
        {"kernel32.dll", "GetCurrentThreadId", WindowsXP},
        {"kernel32.dll", "GetEnvironmentVariableW", WindowsXP},
        {"kernel32.dll", "GetFileAttributesW", WindowsXP},
        {"kernel32.dll", "GetFileSizeEx", WindowsXP},
        {"kernel32.dll", "GetFileTime", WindowsXP},
        {"kernel32.dll", "GetFullPathNameW", WindowsXP},
        {"kernel32.dll", "GetHandleInformation", WindowsXP},
        {"kernel32.dll", "GetLastError", WindowsXP},
        {"kernel32.dll", "GetLocaleInfoW", WindowsXP},
        {"kernel32.dll", "GetLocalTime", WindowsXP},
        {"kernel32.dll", "GetLongPathNameW", WindowsXP},
        {"kernel32.dll", "GetModuleFileNameW", WindowsXP},
        {"kernel32.dll", "GetModuleHandleA", WindowsXP},
        {"kernel32.dll", "GetModuleHandleExW", WindowsXP},
        {"kernel32.dll", "GetModuleHandleW", WindowsXP},
        {"kernel32.dll", "GetPrivateProfileIntW", WindowsXP},
        {"kernel32.dll", "GetPrivateProfileSectionW", WindowsXP},
        {"kernel32.dll", "GetPrivateProfileStringW", WindowsXP},
        {"kernel32.dll", "GetProcAddress", WindowsXP},
        {"kernel32.dll", "GetProcessAffinityMask", WindowsXP},
        {"kernel32.dll", "GetProcessTimes", WindowsXP},
        {"kernel32.dll", "GetStartupInfoW", WindowsXP},
        {"kernel32.dll", "GetStdHandle", WindowsXP},
        {"kernel32.dll", "GetSystemDirectoryW", WindowsXP},
        {"kernel32.dll", "GetSystemInfo", WindowsXP},
        {"kernel32.dll", "GetSystemTimeAsFileTime", WindowsXP},
        {"kernel32.dll", "GetThreadContext", WindowsXP},
        {"kernel32.dll", "GetThreadPriority", WindowsXP},
        {"kernel32.dll", "GetTickCount64", WindowsVista},
        {"kernel32.dll", "GetVersionExW", WindowsXP},
        {"kernel32.dll", "InitializeCriticalSection", WindowsXP},
        {"kernel32.dll", "IsDBCSLeadByteEx", WindowsXP},
        {"kernel32.dll", "IsDebuggerPresent", WindowsXP},
        {"kernel32.dll", "K32EnumProcessModules", Windows7},
        {"kernel32.dll", "K32GetModuleBaseNameW", Windows7},
        {"kernel32.dll", "K32GetModuleFileNameExW", Windows7},
        {"kernel32.dll", "FindResourceW", WindowsXP},
        {"kernel32.dll", "GetNativeSystemInfo", WindowsXP},
        {"kernel32.dll", "GetSystemTime", WindowsXP},
        {"kernel32.dll", "LoadResource", WindowsXP},
        {"kernel32.dll", "LockResource", WindowsXP},
        {"kernel32.dll", "SizeofResource", WindowsXP},
        {"kernel32.dll", "LeaveCriticalSection", WindowsXP},
        {"kernel32.dll", "LoadLibraryA", WindowsXP},
        {"kernel32.dll", "LoadLibraryExW", WindowsXP},
        {"kernel32.dll", "LoadLibraryW", WindowsXP},
        {"kernel32.dll", "LocalAlloc", WindowsXP},
        {"kernel32.dll", "LocalFree", WindowsXP},
        {"kernel32.dll", "MoveFileExW", WindowsXP},
        {"kernel32.dll", "MultiByteToWideChar", WindowsXP},
        {"kernel32.dll", "OpenProcess", WindowsXP},
        {"kernel32.dll", "OpenThread", WindowsXP},
        {"kernel32.dll", "OutputDebugStringA", WindowsXP},
        {"kernel32.dll", "OutputDebugStringW", WindowsXP},
        {"kernel32.dll", "RaiseException", WindowsXP},
        {"kernel32.dll", "ReadFile", WindowsXP},
        {"kernel32.dll", "ReadProcessMemory", WindowsXP},
        {"kernel32.dll", "ReleaseSemaphore", WindowsXP},
        {"kernel32.dll", "RemoveVectoredExceptionHandler", WindowsXP},
        {"kernel32.dll", "ResetEvent", WindowsXP},
        {"kernel32.dll", "ResumeThread", WindowsXP},
        {"kernel32.dll", "SetEvent", WindowsXP},
        {"kernel32.dll", "SetFilePointerEx", WindowsXP},
        {"kernel32.dll", "SetLastError", WindowsXP},
        {"kernel32.dll", "SetProcessAffinityMask", WindowsXP},
        {"kernel32.dll", "SetThreadContext", WindowsXP},
        {"kernel32.dll", "SetThreadPriority", WindowsXP},
        {"kernel32.dll", "SetUnhandledExceptionFilter", WindowsXP},
        {"kernel32.dll", "Sleep", WindowsXP},
        {"kernel32.dll", "SuspendThread", WindowsXP},
        {"kernel32.dll", "TerminateProcess", WindowsXP},
        {"kernel32.dll", "TlsAlloc", WindowsXP},
        {"kernel32.dll", "TlsGetValue", WindowsXP},
        {"kernel32.dll", "TlsSetValue", WindowsXP},
        {"kernel32.dll", "TryEnterCriticalSection", WindowsXP},
        {"kernel32.dll", "VirtualProtect", WindowsXP},
        {"kernel32.dll", "VirtualQuery", WindowsXP},
        {"kernel32.dll", "WaitForMultipleObjects", WindowsXP},
        {"kernel32.dll", "WaitForSingleObject", WindowsXP},
        {"kernel32.dll", "WideCharToMultiByte", WindowsXP},
        {"kernel32.dll", "WriteConsoleW", WindowsXP},
        {"kernel32.dll", "WriteFile", WindowsXP},
        {"kernel32.dll", "WritePrivateProfileStringW", WindowsXP},
        // msvcrt.dll, the system's C library. Microsoft's C run-time pages give no Windows release for it:
        // the functions below were in Windows XP's msvcrt.dll but for the secure ones (_s), which came with
        // Vista's.
        {"msvcrt.dll", "__mb_cur_max", WindowsXP},
        {"msvcrt.dll", "__p__commode", WindowsXP},
        {"msvcrt.dll", "__p__fmode", WindowsXP},
        {"msvcrt.dll", "__p__wcmdln", WindowsXP},
        {"msvcrt.dll", "__set_app_type", WindowsXP},
        {"msvcrt.dll", "__setusermatherr", WindowsXP},
        {"msvcrt.dll", "__wgetmainargs", WindowsXP},
        {"msvcrt.dll", "__winitenv", WindowsXP},
        {"msvcrt.dll", "_amsg_exit", WindowsXP},
        {"msvcrt.dll", "_beginthreadex", WindowsXP},
        {"msvcrt.dll", "_cexit", WindowsXP},
        {"msvcrt.dll", "_close", WindowsXP},
        {"msvcrt.dll", "_endthreadex", WindowsXP},
        {"msvcrt.dll", "_errno", WindowsXP},
        {"msvcrt.dll", "_initterm", WindowsXP},
        {"msvcrt.dll", "_iob", WindowsXP},
        {"msvcrt.dll", "_localtime64", WindowsXP},
        {"msvcrt.dll", "_lock", WindowsXP},
        {"msvcrt.dll", "_onexit", WindowsXP},
        {"msvcrt.dll", "_read", WindowsXP},
        {"msvcrt.dll", "_setjmp3", WindowsXP},
        {"msvcrt.dll", "_snwprintf_s", WindowsVista},
        {"msvcrt.dll", "_snprintf", WindowsXP},
        {"msvcrt.dll", "_vsnprintf", WindowsXP},
        {"msvcrt.dll", "wcscmp", WindowsXP},
        {"msvcrt.dll", "wcscpy_s", WindowsVista},
        {"msvcrt.dll", "_strdup", WindowsXP},
        {"msvcrt.dll", "_time64", WindowsXP},
        {"msvcrt.dll", "_ultoa", WindowsXP},
        {"msvcrt.dll", "_unlock", WindowsXP},
        {"msvcrt.dll", "_vsnwprintf", WindowsXP},
        {"msvcrt.dll", "_vsnwprintf_s", WindowsVista},
        {"msvcrt.dll", "_waccess", WindowsXP},
        {"msvcrt.dll", "_wcsicmp", WindowsXP},
        {"msvcrt.dll", "_wcsnicmp", WindowsXP},
        {"msvcrt.dll", "_wmakepath_s", WindowsVista},
        {"msvcrt.dll", "_wsplitpath_s", WindowsVista},
        {"msvcrt.dll", "abort", WindowsXP},
        {"msvcrt.dll", "atoi", WindowsXP},
        {"msvcrt.dll", "calloc", WindowsXP},
        {"msvcrt.dll", "exit", WindowsXP},
        {"msvcrt.dll", "fprintf", WindowsXP},
        {"msvcrt.dll", "fputc", WindowsXP},
        {"msvcrt.dll", "fputs", WindowsXP},
        {"msvcrt.dll", "fputwc", WindowsXP},
        {"msvcrt.dll", "free", WindowsXP},
        {"msvcrt.dll", "fwprintf", WindowsXP},
        {"msvcrt.dll", "fwrite", WindowsXP},
        {"msvcrt.dll", "localeconv", WindowsXP},
        {"msvcrt.dll", "longjmp", WindowsXP},
        {"msvcrt.dll", "malloc", WindowsXP},
        {"msvcrt.dll", "memchr", WindowsXP},
        {"msvcrt.dll", "memcmp", WindowsXP},
        {"msvcrt.dll", "memcpy", WindowsXP},
        {"msvcrt.dll", "memmove", WindowsXP},
        {"msvcrt.dll", "memset", WindowsXP},
        {"msvcrt.dll", "printf", WindowsXP},
        {"msvcrt.dll", "realloc", WindowsXP},
        {"msvcrt.dll", "setlocale", WindowsXP},
        {"msvcrt.dll", "signal", WindowsXP},
        {"msvcrt.dll", "strchr", WindowsXP},
        {"msvcrt.dll", "strcmp", WindowsXP},
        {"msvcrt.dll", "strerror", WindowsXP},
        {"msvcrt.dll", "strlen", WindowsXP},
        {"msvcrt.dll", "strncmp", WindowsXP},
        {"msvcrt.dll", "vfprintf", WindowsXP},
        {"msvcrt.dll", "wcscat_s", WindowsVista},
        {"msvcrt.dll", "wcschr", WindowsXP},
        {"msvcrt.dll", "wcsftime", WindowsXP},
        {"msvcrt.dll", "wcslen", WindowsXP},
        {"msvcrt.dll", "wcsncpy_s", WindowsVista},
        {"msvcrt.dll", "wcsrchr", WindowsXP},
        {"msvcrt.dll", "wcsstr", WindowsXP},
        {"msvcrt.dll", "wcstoul", WindowsXP},
        // ntdll.dll
        {"ntdll.dll", "NtQuerySystemInformation", WindowsXP},
        {"ntdll.dll", "RtlCaptureContext", WindowsXP},
        // ole32.dll
        {"ole32.dll", "CoInitialize", WindowsXP},
        {"ole32.dll", "CoUninitialize", WindowsXP},
        // shell32.dll
        {"shell32.dll", "ShellExecuteW", WindowsXP},
        // shlwapi.dll
        {"shlwapi.dll", "PathRemoveExtensionW", WindowsXP},
        // user32.dll
        {"user32.dll", "CreateWindowExW", WindowsXP},
        {"user32.dll", "DefWindowProcW", WindowsXP},
        {"user32.dll", "DestroyWindow", WindowsXP},
        {"user32.dll", "DispatchMessageW", WindowsXP},
        {"user32.dll", "GetMessageW", WindowsXP},
        {"user32.dll", "GetWindowLongW", WindowsXP},
        {"user32.dll", "IsWindow", WindowsXP},
        {"user32.dll", "KillTimer", WindowsXP},
        {"user32.dll", "LoadCursorW", WindowsXP},
        {"user32.dll", "MessageBoxW", WindowsXP},
        {"user32.dll", "PeekMessageW", WindowsXP},
        {"user32.dll", "PostMessageW", WindowsXP},
        {"user32.dll", "PostQuitMessage", WindowsXP},
        {"user32.dll", "RegisterClassW", WindowsXP},
        {"user32.dll", "SetTimer", WindowsXP},
        {"user32.dll", "SetWindowLongW", WindowsXP},
        {"user32.dll", "ShowWindow", WindowsXP},
        {"user32.dll", "TranslateMessage", WindowsXP},
        {"user32.dll", "UnregisterClassW", WindowsXP},
    };
    // The caller gets a reference to the one shared table, not a copy. FindKnownImport depends on
    // this, since it returns a pointer to a row: if this function returned the vector by value,
    // that pointer would dangle as soon as the lookup ended. The const keeps callers from adding
    // rows, which could move the others and break pointers already handed out.
    return imports;
}

// Returns the row for a function of a DLL, or null if the table has no such pair, so the caller
// must test the result before using it. The row belongs to the static table: it stays valid after
// the call and must not be deleted. "KERNEL32.dll" with "GetTickCount64" gives the row marked
// WindowsVista. "kernel32.dll" with "AddDllDirectory" gives null, as does "user32.dll" with
// "Sleep", because the function is listed under another DLL. A name without its extension, such as
// "kernel32", matches nothing either.
const KnownImport* FindKnownImport(const std::string& dll, const std::string& function)
{
    // Windows ignores case in DLL names, and the same DLL may be spelled "KERNEL32.dll" in one
    // place and "kernel32.dll" in another. Only this side is lowered, once before the search,
    // because the rows are in lower case already.
    const std::string library = LowerAscii(dll);
    // Binding by reference matters here: a copy of the vector would die with this function and
    // take the row pointed to by the result with it.
    const std::vector<KnownImport>& imports = KnownImports();
    // The search is linear and stops at the first match, so if a pair were listed twice with
    // different releases, the later row would never be seen. Capturing by reference is enough,
    // since the lambda is used only while std::find_if runs and the strings outlive that.
    const auto found = std::find_if(imports.begin(), imports.end(), [&](const KnownImport& known) {
        // Both parts must match in full. The function name is compared as given, because export
        // names are case-sensitive: "sleep" does not find "Sleep". With a std::string on the left,
        // == compares the characters and not addresses.
        return library == known.Dll && function == known.Function;
    });
    // The end test has to come first, as the end iterator must not be dereferenced. For a real
    // match, &* turns the iterator into a plain pointer to the row inside the table, with nothing
    // copied.
    return found == imports.end() ? nullptr : &*found;
}

} // namespace TestHarness
