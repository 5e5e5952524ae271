// Test program that holds a file open as another program would, so that a test can see what a tool
// does when it cannot replace that file:
//   FileHolder FILE SIGNAL
// opens FILE for reading (others may read it too, but no one may write, delete or rename it, nor move
// another file over it), then creates the file SIGNAL to say that it holds FILE, and waits until SIGNAL
// is gone. Exit code 0 after SIGNAL is gone, 2 for bad arguments, 3 when FILE cannot be opened, 4 when
// SIGNAL cannot be created, 5 when SIGNAL is still there after a minute.
#include "util/UniqueHandle.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const RevuvIrez::UniqueHandle held(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held)
        return 3;
    {
        const RevuvIrez::UniqueHandle signal(CreateFileW(argv[2], GENERIC_WRITE,
                                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!signal)
            return 4;
    }
    for (int i = 0; i < 3000; ++i)
    {
        if (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
            return 0;
        Sleep(20);
    }
    return 5;
}
