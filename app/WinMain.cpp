// Entry point of RevuvIrezHall.exe.
#include "CMain.h"
#include "TaskbarIdentity.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /* previousInstance */, PWSTR commandLine, int showCommand)
{
    OutputDebugStringW(L"ZeltoHall timestamp WinMain");
    RevuvIrez::SetTaskbarIdentity();
    int result = 0;
    {
        RevuvIrez::CMain main;
        result = main.Run(instance, commandLine, showCommand, 0);
    } // the main object's destruction repeats the logging shutdown
    return result;
}
