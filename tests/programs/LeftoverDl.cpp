// Test program laid out as RevuvIrezDl.exe: it only waits, so the host has a leftover process to end.
#include <windows.h>

int main()
{
    Sleep(60000);
    return 3;
}
