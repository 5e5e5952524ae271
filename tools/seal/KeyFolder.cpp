#include "KeyFolder.h"

#include "util/NoThrow.h"

#include <winternl.h>

namespace RevuvIrez
{

namespace
{
using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using IsDosDeviceNameFunction = ULONG(NTAPI*)(PCWSTR);

// The system's own functions under CreateFileW, from ntdll.dll, which every process has loaded.
struct NtFunctions
{
    NtCreateFileFunction CreateFile = nullptr;
    IsDosDeviceNameFunction IsDosDeviceName = nullptr;
};

const NtFunctions& Nt() noexcept
{
    static const NtFunctions functions = [] {
        NtFunctions bound;
        if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        {
            bound.CreateFile = reinterpret_cast<NtCreateFileFunction>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
            bound.IsDosDeviceName = reinterpret_cast<IsDosDeviceNameFunction>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlIsDosDeviceName_U")));
        }
        return bound;
    }();
    return functions;
}
} // namespace

KeyFolder::KeyFolder(const std::wstring& folder) noexcept
{
    if (Nt().CreateFile == nullptr || Nt().IsDosDeviceName == nullptr)
        return;
    // Any sharing, and no right but to go through it: the folder is only the start of its files' names.
    Handle.reset(CreateFileW(folder.c_str(), FILE_TRAVERSE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             /* lpSecurityAttributes */ nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             /* hTemplateFile */ nullptr));
    // Out of memory leaves the folder closed, and each file to be opened under its key.
    if (Handle && !NoThrow([&] { Folder = folder; }))
        Handle.reset();
}

UniqueHandle KeyFolder::OpenFile(const std::wstring& key) const noexcept
{
    // A key CreateFileW would refuse as too long, or take for a device ("nul.dll"), is left to it; so is
    // one whose name CreateFileW would part further.
    if (!Handle || key.size() >= MAX_PATH || key.size() <= Folder.size() + 1 ||
        key.compare(0, Folder.size(), Folder) != 0 || key[Folder.size()] != L'\\' ||
        Nt().IsDosDeviceName(key.c_str()) != 0)
        return UniqueHandle();
    if (key.find_first_of(L"\\/:", Folder.size() + 1) != std::wstring::npos)
        return UniqueHandle();
    const wchar_t* name = key.c_str() + Folder.size() + 1;
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<PWSTR>(name);
    objectName.Length = static_cast<USHORT>((key.size() - Folder.size() - 1) * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, Handle.get(), nullptr);
    IO_STATUS_BLOCK status = {};
    HANDLE file = nullptr;
    // What CreateFileW asks for the same arguments.
    if (Nt().CreateFile(&file, GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status,
                        /* AllocationSize */ nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_OPEN,
                        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, /* EaBuffer */ nullptr,
                        /* EaLength */ 0) < 0)
        return UniqueHandle();
    return UniqueHandle(file);
}

} // namespace RevuvIrez
