// A library built with the shipped compiler settings, for the stack checks' tests: its own guard and a
// function that writes past a local array, as StackCheckProbe.exe's own does.
#include "StackCheckWrites.h"

#include <cstdint>

extern "C" uintptr_t __stack_chk_guard;

// This library's guard, which its DLL start-up seeded apart from the program's.
extern "C" __declspec(dllexport) uintptr_t StackCheckLibraryGuard()
{
    return __stack_chk_guard;
}

// Writes count bytes into a local array of LocalBytes bytes; returns what it wrote, when it returns.
extern "C" __declspec(dllexport) unsigned StackCheckLibraryWrite(unsigned count)
{
    return StackCheckWrites::WriteLocal(count);
}
