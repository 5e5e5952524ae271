// The loaded modules as the crash report lists them: each one's image, code span, time stamp, version,
// debug id and file, read from the process's own memory when the report is written.
#pragma once

#include <windows.h> // HMODULE, ULONG_PTR, MAX_PATH

#include <cstddef>

namespace RevuvIrez
{

constexpr int MaxReportModules = 512; // a process with more has its first ones listed

// One loaded module.
struct ModuleRecord
{
    ULONG_PTR Base = 0;
    ULONG_PTR Size = 0;      // SizeOfImage; 0 where the headers could not be read: it then holds no address
    ULONG_PTR CodeStart = 0; // the span of its executable sections, relative to Base; both 0 without one
    ULONG_PTR CodeEnd = 0;
    DWORD TimeStamp = 0;     // the file header's TimeDateStamp
    bool HasDebugId = false; // whether its debug directory holds a CodeView (RSDS) record
    GUID DebugGuid = {};     // that record's signature and age, which name the build to a symbol store
    DWORD DebugAge = 0;
    char Version[32] = {};       // "a.b.c.d" from its version resource, or "-"
    wchar_t Path[MAX_PATH] = {}; // empty where the system could not name it
};

// The loaded modules, in the order the system lists them.
struct ModuleList
{
    int Count = 0;
    ModuleRecord Entries[MaxReportModules];
};

// Fills modules with the modules loaded now; none when the system cannot list them.
void GatherModules(ModuleList& modules) noexcept;

// The file version of a mapped module from its version resource, as "a.b.c.d" into out; false, with out
// unchanged, when it has none or the resource cannot be read.
[[nodiscard]] bool ModuleFileVersion(HMODULE module, char* out, size_t size) noexcept;

// Copies the CodeView record of the RSDS kind that the debug directory of the module mapped at base points
// at, as the image holds it ("RSDS", GUID, age, the PDB file's name ended by a null), into out; its size,
// or 0 where the module has none, its headers cannot be read or the record does not fit into size.
[[nodiscard]] size_t ReadCodeViewRecord(ULONG_PTR base, void* out, size_t size) noexcept;

// The entry of modules whose image holds address, or null.
[[nodiscard]] const ModuleRecord* ModuleAt(const ModuleList& modules, ULONG_PTR address) noexcept;

} // namespace RevuvIrez
