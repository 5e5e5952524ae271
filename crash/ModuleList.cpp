#include "ModuleList.h"

#include "OwnMemory.h"
#include "util/IgnoreResult.h"

#include <windows.h> // FindResourceW, LockResource, IMAGE_NT_HEADERS

#include <psapi.h> // K32EnumProcessModules, K32GetModuleFileNameExW: in kernel32 from Windows 7 on

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace RevuvIrez
{

namespace
{

constexpr DWORD FixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD CodeViewSignature = 0x53445352; // "RSDS", the record that carries a GUID and an age
// A debug directory has one entry per kind of record, a handful at most; more is a broken image.
constexpr DWORD MaxDebugEntries = 16;

// The head of a CodeView record of the RSDS kind; the PDB file name follows it.
struct CodeViewHead
{
    DWORD Signature;
    GUID Guid;
    DWORD Age;
};

// The span of an image's executable sections, relative to its base, from its count section headers at
// sections; false where one of them cannot be read.
bool ReadCodeSpan(const BYTE* sections, WORD count, ULONG_PTR& start, ULONG_PTR& end) noexcept
{
    start = ~static_cast<ULONG_PTR>(0);
    end = 0;
    for (WORD n = 0; n < count; ++n)
    {
        IMAGE_SECTION_HEADER section = {};
        if (!ReadOwnMemory(sections + n * sizeof section, &section, sizeof section))
            return false;
        if ((section.Characteristics & IMAGE_SCN_MEM_EXECUTE) == 0)
            continue;
        start = section.VirtualAddress < start ? section.VirtualAddress : start;
        const ULONG_PTR sectionEnd = section.VirtualAddress + section.Misc.VirtualSize;
        end = sectionEnd > end ? sectionEnd : end;
    }
    return true;
}

// The entry of the module's debug directory that points at a CodeView record of the RSDS kind mapped with
// the image, found through its headers; false where it has none.
bool FindCodeViewEntry(ULONG_PTR base, const IMAGE_NT_HEADERS& headers, IMAGE_DEBUG_DIRECTORY& found) noexcept
{
    if (headers.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_DEBUG)
        return false;
    const IMAGE_DATA_DIRECTORY& directory = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    const DWORD count = directory.VirtualAddress != 0 ? directory.Size / sizeof(IMAGE_DEBUG_DIRECTORY) : 0;
    for (DWORD n = 0; n < count && n < MaxDebugEntries; ++n)
    {
        IMAGE_DEBUG_DIRECTORY entry = {};
        if (!ReadOwnMemory(base + directory.VirtualAddress + n * sizeof entry, &entry, sizeof entry))
            return false;
        DWORD signature = 0;
        if (entry.Type == IMAGE_DEBUG_TYPE_CODEVIEW && entry.AddressOfRawData != 0 &&
            entry.SizeOfData >= sizeof(CodeViewHead) &&
            ReadOwnMemory(base + entry.AddressOfRawData, &signature, sizeof signature) &&
            signature == CodeViewSignature)
        {
            found = entry;
            return true;
        }
    }
    return false;
}

// The image's DOS and NT headers; false where they cannot be read.
bool ReadImageHeaders(ULONG_PTR base, IMAGE_DOS_HEADER& dos, IMAGE_NT_HEADERS& headers) noexcept
{
    return ReadOwnMemory(base, &dos, sizeof dos) &&
           ReadOwnMemory(base + dos.e_lfanew, &headers, sizeof headers);
}

// The module's debug id from the CodeView record that its headers name, where it has one.
void ReadDebugId(ULONG_PTR base, const IMAGE_NT_HEADERS& headers, ModuleRecord& record) noexcept
{
    IMAGE_DEBUG_DIRECTORY entry = {};
    CodeViewHead head = {};
    record.HasDebugId = FindCodeViewEntry(base, headers, entry) &&
                        ReadOwnMemory(base + entry.AddressOfRawData, &head, sizeof head);
    record.DebugGuid = record.HasDebugId ? head.Guid : GUID{};
    record.DebugAge = record.HasDebugId ? head.Age : 0;
}

// Copies what the report needs of the module's headers into record; a module whose headers cannot be
// read keeps a size of 0 and holds no address.
void ReadModuleHeaders(HMODULE module, ModuleRecord& record) noexcept
{
    record.Size = record.CodeStart = record.CodeEnd = 0;
    record.TimeStamp = 0;
    record.HasDebugId = false;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS headers = {};
    if (!ReadImageHeaders(reinterpret_cast<ULONG_PTR>(module), dos, headers))
        return;
    const BYTE* sections = base + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                           headers.FileHeader.SizeOfOptionalHeader;
    ULONG_PTR start = 0;
    ULONG_PTR end = 0;
    if (!ReadCodeSpan(sections, headers.FileHeader.NumberOfSections, start, end))
        return;
    record.Size = headers.OptionalHeader.SizeOfImage;
    record.TimeStamp = headers.FileHeader.TimeDateStamp;
    record.CodeStart = end > start ? start : 0;
    record.CodeEnd = end > start ? end : 0;
    ReadDebugId(reinterpret_cast<ULONG_PTR>(module), headers, record);
}

void ReadModuleRecord(HMODULE module, ModuleRecord& record) noexcept
{
    record.Base = reinterpret_cast<ULONG_PTR>(module);
    ReadModuleHeaders(module, record);
    record.Version[0] = '-';
    record.Version[1] = '\0';
    IgnoreResult(ModuleFileVersion(module, record.Version, sizeof record.Version));
    if (K32GetModuleFileNameExW(GetCurrentProcess(), module, record.Path, MAX_PATH) == 0)
        record.Path[0] = L'\0';
}

} // namespace

void GatherModules(ModuleList& modules) noexcept
{
    modules.Count = 0;
    HMODULE handles[MaxReportModules];
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), handles, sizeof handles, &needed))
        return;
    const DWORD listed = needed / sizeof(HMODULE);
    const int count = listed < MaxReportModules ? static_cast<int>(listed) : MaxReportModules;
    for (int i = 0; i < count; ++i)
        ReadModuleRecord(handles[i], modules.Entries[i]);
    modules.Count = count;
}

bool ModuleFileVersion(HMODULE module, char* out, size_t size) noexcept
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    // The fixed part comes after the header and its key, well within the first bytes.
    BYTE head[256] = {};
    const DWORD length = data != nullptr ? SizeofResource(module, resource) : 0;
    const DWORD copied = length < sizeof head ? length : static_cast<DWORD>(sizeof head);
    if (copied == 0 || !ReadOwnMemory(data, head, copied))
        return false;
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= copied; at += 4)
    {
        VS_FIXEDFILEINFO info = {};
        memcpy(&info, head + at, sizeof info);
        if (info.dwSignature != FixedFileInfoSignature)
            continue;
        IgnoreResult(_snprintf(out, size, "%u.%u.%u.%u", HIWORD(info.dwFileVersionMS),
                               LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                               LOWORD(info.dwFileVersionLS)));
        out[size - 1] = '\0';
        return true;
    }
    return false;
}

size_t ReadCodeViewRecord(ULONG_PTR base, void* out, size_t size) noexcept
{
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS headers = {};
    IMAGE_DEBUG_DIRECTORY entry = {};
    if (!ReadImageHeaders(base, dos, headers) || !FindCodeViewEntry(base, headers, entry) ||
        entry.SizeOfData > size || !ReadOwnMemory(base + entry.AddressOfRawData, out, entry.SizeOfData))
        return 0;
    return entry.SizeOfData;
}

const ModuleRecord* ModuleAt(const ModuleList& modules, ULONG_PTR address) noexcept
{
    for (int i = 0; i < modules.Count; ++i)
    {
        const ModuleRecord& module = modules.Entries[i];
        if (address >= module.Base && address - module.Base < module.Size)
            return &module;
    }
    return nullptr;
}

} // namespace RevuvIrez
