// The demo hall's one game: a library the game's own manifest (Chess\GameSeal.dat) lists, so that the
// trust check's game pass has a real game folder to load.
#include <windows.h>

extern "C" __declspec(dllexport) const wchar_t* GameName() noexcept
{
    return L"Chess";
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) noexcept
{
    return TRUE;
}
