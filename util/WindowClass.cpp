#include "WindowClass.h"

#include "IgnoreResult.h"

namespace RevuvIrez
{

int WindowClass::Register(const wchar_t* name, WNDPROC procedure, HINSTANCE instance) noexcept
{
    WNDCLASSW description = {};
    description.lpfnWndProc = procedure;
    description.hInstance = instance;
    description.lpszClassName = name;
    return Register(description);
}

int WindowClass::Register(const WNDCLASSW& description) noexcept
{
    Reset();
    Atom = RegisterClassW(&description);
    if (Atom == 0)
        return 0;
    Instance = description.hInstance;
    return 1;
}

void WindowClass::Reset() noexcept
{
    if (Atom == 0)
        return;
    // The class is named by its atom, as the registration gave it. Unregistering fails only while a
    // window of the class is left; the name then stays taken, and there is nothing more to do here.
    IgnoreResult(UnregisterClassW(MAKEINTATOM(Atom), Instance));
    Atom = 0;
    Instance = nullptr;
}

} // namespace RevuvIrez
