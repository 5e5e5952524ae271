// A module that takes part in the framework teardown by exporting MorixDllFreeMap, MorixSetDllSafe or
// both (PARTICIPANT_FREEMAP, PARTICIPANT_SETSAFE). Each call is journalled under the module's file
// name without ".dll", so that copies laid out under other names tell their calls apart.
#include "common/StandInJournal.h"

#include <windows.h>

#include <string>

namespace
{
std::wstring OwnName()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnName), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name(path);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}
} // namespace

extern "C"
{

#ifdef PARTICIPANT_FREEMAP
    __declspec(dllexport) void MorixDllFreeMap()
    {
        StandIn::Journal(L"%ls MorixDllFreeMap", OwnName().c_str());
    }
#endif

#ifdef PARTICIPANT_SETSAFE
    __declspec(dllexport) void MorixSetDllSafe(int value)
    {
        StandIn::Journal(L"%ls MorixSetDllSafe %d", OwnName().c_str(), value);
    }
#endif

} // extern "C"
