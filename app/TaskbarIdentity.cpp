#include "TaskbarIdentity.h"

#include "OSVersion.h"
#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/SystemLibrary.h"
#include "util/UniqueHandle.h"

#include <windows.h> // OutputDebugStringW

namespace RevuvIrez
{

void SetTaskbarIdentity() noexcept
{
    if (GetOSVersionCode() < OSVersionWindows7)
        return;

    // Looked up by name: shell32 of releases before Windows 7 has no such function. Loaded from the
    // system folder, as every platform library of the host is.
    UniqueModule shell32(LoadSystemLibrary(L"shell32.dll"));
    if (shell32)
    {
        using SetAppIdFn = HRESULT(WINAPI*)(const wchar_t*);
        const auto setAppId =
            GetModuleExport<SetAppIdFn>(shell32.get(), "SetCurrentProcessExplicitAppUserModelID");
        // Its result is not examined: without the identity the windows are merely grouped by program.
        if (setAppId != nullptr)
            IgnoreResult(setAppId(TaskbarIdentity));
    }
    OutputDebugStringW(L"OS is Win7 Set AppUserModeId RevuvIrezHall.exe");
}

} // namespace RevuvIrez
