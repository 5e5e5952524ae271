// Entry point of RevuvIrezHall.exe.
#include "CMain.h"
#include "crash/CrashReport.h"
#include "trust/CheckFileTrust.h"
#include "TaskbarIdentity.h"
#include "util/IgnoreResult.h"
#include "util/Timeline.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /* previousInstance */, PWSTR commandLine, int showCommand)
{
    OutputDebugStringW(L"ZeltoHall timestamp WinMain");
    // First of all, so that a fault anywhere after it is reported; a hall without it runs as before.
    RevuvIrez::IgnoreResult(RevuvIrez::InstallCrashReporter(&RevuvIrez::ProcessTrustState()));
    RevuvIrez::SetTaskbarIdentity();
    int result = 0;
    {
        RevuvIrez::CMain main;
        result = main.Run(instance, commandLine, showCommand, 0);
    } // the main object's destruction repeats the logging shutdown
    REVUVIREZ_TIMELINE_WRITE();
    return result;
}
