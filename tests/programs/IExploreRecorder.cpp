// Test program laid out as iexplore.exe beside a program under test: ShellExecuteW of "iexplore" runs
// it before any other. It appends its command line, as UTF-8 and one line per start, to the file named
// by REVUVIREZ_IEXPLORE_LOG.
#include "util/UniqueHandle.h"

#include <windows.h>

int main()
{
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"REVUVIREZ_IEXPLORE_LOG", path, MAX_PATH) == 0)
        return 1;
    char line[8192] = {};
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, sizeof(line) - 2, nullptr, nullptr);
    if (bytes <= 0)
        return 1;
    line[bytes - 1] = '\n';
    const RevuvIrez::UniqueHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 1;
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), line, static_cast<DWORD>(bytes), &written, nullptr) &&
                       written == static_cast<DWORD>(bytes);
    return whole ? 0 : 1;
}
