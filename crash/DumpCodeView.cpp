#include "DumpCodeView.h"

#include "ModuleList.h"

#include <windows.h> // ReadFile, WriteFile, SetFilePointerEx

#include <dbghelp.h> // MINIDUMP_HEADER, MINIDUMP_MODULE

#include <cstddef>
#include <cstring>

namespace RevuvIrez
{

namespace
{

// A CodeView record of the RSDS kind: its head of 24 bytes, then the PDB file's name, which a linker may
// write as a full path of up to MAX_PATH characters in UTF-8.
constexpr size_t MaxCodeViewRecord = 24 + 3 * MAX_PATH;
// The file's records are laid at 4-byte boundaries, as the platform's writer lays its own.
constexpr ULONG64 RecordAlignment = 4;
// "MDMP" as a number: dbghelp.h's MINIDUMP_SIGNATURE is a multi-character constant, which -Werror refuses.
constexpr ULONG32 DumpSignature = 0x504D444D;
// A dump the writer made has a dozen streams; more is a broken file.
constexpr ULONG32 MaxStreams = 64;

static_assert(sizeof(MINIDUMP_MODULE) == 108, "the file's module entries are packed");

bool ReadAt(HANDLE file, ULONG64 offset, void* out, DWORD size) noexcept
{
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, out, size, &read, nullptr) &&
           read == size;
}

bool WriteAt(HANDLE file, ULONG64 offset, const void* data, DWORD size) noexcept
{
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           WriteFile(file, data, size, &written, nullptr) && written == size;
}

// The file offset of the dump's module list stream, or 0 where it has none or cannot be read.
RVA FindModuleList(HANDLE dump) noexcept
{
    MINIDUMP_HEADER header = {};
    if (!ReadAt(dump, 0, &header, sizeof header) || header.Signature != DumpSignature)
        return 0;
    for (ULONG32 n = 0; n < header.NumberOfStreams && n < MaxStreams; ++n)
    {
        MINIDUMP_DIRECTORY entry = {};
        if (!ReadAt(dump, header.StreamDirectoryRva + static_cast<ULONG64>(n) * sizeof entry, &entry,
                    sizeof entry))
            return 0;
        if (entry.StreamType == ModuleListStream)
            return entry.Location.Rva;
    }
    return 0;
}

} // namespace

int AddDumpCodeViewRecords(HANDLE dump) noexcept
{
    const RVA list = FindModuleList(dump);
    ULONG32 count = 0;
    LARGE_INTEGER size = {};
    if (list == 0 || !ReadAt(dump, list, &count, sizeof count) || !GetFileSizeEx(dump, &size))
        return 0;
    // The padding up to the next boundary, then the record.
    BYTE chunk[RecordAlignment - 1 + MaxCodeViewRecord] = {};
    auto end = static_cast<ULONG64>(size.QuadPart);
    int added = 0;
    for (ULONG32 n = 0; n < count && n < MaxReportModules; ++n)
    {
        const ULONG64 entry = list + sizeof count + static_cast<ULONG64>(n) * sizeof(MINIDUMP_MODULE);
        MINIDUMP_MODULE module = {};
        if (!ReadAt(dump, entry, &module, sizeof module))
            break;
        if (module.CvRecord.DataSize != 0 || module.BaseOfImage > ~static_cast<ULONG_PTR>(0))
            continue;
        const DWORD padding = static_cast<DWORD>((RecordAlignment - end % RecordAlignment) % RecordAlignment);
        memset(chunk, 0, padding);
        const size_t record = ReadCodeViewRecord(static_cast<ULONG_PTR>(module.BaseOfImage), chunk + padding,
                                                 MaxCodeViewRecord);
        // The location is an RVA of 32 bits: a record past 4 GiB cannot be named.
        if (record == 0 || end + padding + record > MAXDWORD)
            continue;
        // The record first, then the entry that points at it: a write that fails midway leaves the entry
        // empty, never pointing at bytes that are not there.
        MINIDUMP_LOCATION_DESCRIPTOR location = {};
        location.DataSize = static_cast<ULONG32>(record);
        location.Rva = static_cast<RVA>(end + padding);
        if (!WriteAt(dump, end, chunk, static_cast<DWORD>(padding + record)) ||
            !WriteAt(dump, entry + offsetof(MINIDUMP_MODULE, CvRecord), &location, sizeof location))
            break;
        end += padding + record;
        ++added;
    }
    return added;
}

} // namespace RevuvIrez
