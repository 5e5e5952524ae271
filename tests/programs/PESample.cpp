// A small real DLL for the PE analyzer's tests: code in .text, constants in .rdata, a variable in .data.
#include <windows.h>

namespace
{
const char Greeting[] = "constant text kept in .rdata for the analyzer tests";
int CallCount = 7; // .data
} // namespace

extern "C" __declspec(dllexport) int PESampleTouch(int add)
{
    CallCount += add;
    return CallCount + Greeting[add & 15];
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
