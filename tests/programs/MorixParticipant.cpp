// A module that takes part in the framework teardown by exporting MorixDllFreeMap, MorixSetDllSafe or
// both (PARTICIPANT_FREEMAP, PARTICIPANT_SETSAFE). Each call is journalled under the module's file
// name without ".dll", so that copies laid out under other names tell their calls apart.
#include "common/StandInJournal.h"

#include <windows.h>

extern "C"
{

#ifdef PARTICIPANT_FREEMAP
    __declspec(dllexport) void MorixDllFreeMap() noexcept
    {
        StandIn::Journal(L"%ls MorixDllFreeMap", StandIn::OwnModuleName().c_str());
    }
#endif

#ifdef PARTICIPANT_SETSAFE
    __declspec(dllexport) void MorixSetDllSafe(int value) noexcept
    {
        StandIn::Journal(L"%ls MorixSetDllSafe %d", StandIn::OwnModuleName().c_str(), value);
    }
#endif

} // extern "C"
