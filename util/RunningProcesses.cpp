#include "RunningProcesses.h"

#include "NoThrow.h"

#include <winternl.h> // NtQuerySystemInformation, SYSTEM_PROCESS_INFORMATION

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace RevuvIrez
{

namespace
{
constexpr NTSTATUS InfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L); // STATUS_INFO_LENGTH_MISMATCH
// Processes that start while the list is taken can make it longer each time; asking stops after this.
constexpr int ListAttempts = 8;
} // namespace

bool ListRunningProcesses(std::vector<RunningProcess>& processes, ULONG firstBufferBytes) noexcept
{
    processes.clear();
    // No memory for the buffer or the list: no list, as when the system gives none.
    const bool listed = NoThrow(false, [&] {
        ULONG capacity = firstBufferBytes;
        for (int attempt = 0; attempt < ListAttempts; ++attempt)
        {
            // Not zeroed: the system fills what it reports, and nothing past NextEntryOffset is read.
            const std::unique_ptr<unsigned char[]> list(new (std::nothrow) unsigned char[capacity]);
            if (!list)
                return false;
            ULONG neededBytes = 0;
            const NTSTATUS status =
                NtQuerySystemInformation(SystemProcessInformation, list.get(), capacity, &neededBytes);
            if (status == InfoLengthMismatch)
            {
                // Room for what was asked for and some processes more.
                capacity = std::max(capacity * 2, neededBytes + 64 * 1024);
                continue;
            }
            if (status < 0)
                return false;

            processes.reserve(64);
            for (ULONG offset = 0;;)
            {
                const auto* process =
                    reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.get() + offset);
                RunningProcess entry = {};
                entry.ProcessId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(process->UniqueProcessId));
                const size_t length =
                    std::min<size_t>(process->ImageName.Length / sizeof(wchar_t), MAX_PATH - 1);
                if (process->ImageName.Buffer != nullptr)
                    std::memcpy(entry.ExeFile, process->ImageName.Buffer, length * sizeof(wchar_t));
                processes.push_back(entry);
                if (process->NextEntryOffset == 0)
                    return true;
                offset += process->NextEntryOffset;
            }
        }
        return false;
    });
    if (!listed)
        processes.clear();
    return listed;
}

} // namespace RevuvIrez
