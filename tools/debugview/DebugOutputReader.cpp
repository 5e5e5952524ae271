#include "DebugOutputReader.h"

#include "util/IgnoreResult.h"
#include "util/NoThrow.h"

#include <chrono>
#include <cstring>

namespace RevuvIrez
{

namespace
{
// The shared buffer: a DWORD process id followed by the text, 4,096 bytes in all.
constexpr DWORD DbwinBufferSize = 4096;
} // namespace

DebugOutputReader::~DebugOutputReader()
{
    Stop();
}

bool DebugOutputReader::Start(LineHandler handler) noexcept
{
    if (ReadingThread.joinable())
        return false;
    Handler = std::move(handler);
    ReaderMutex.reset(CreateMutexW(nullptr, FALSE, L"RevuvIrez.DebugOutputReader"));
    if (!ReaderMutex)
        return false;
    // An abandoned mutex (a reader that died) is owned all the same.
    const DWORD wait = WaitForSingleObject(ReaderMutex.get(), INFINITE);
    OwnsReaderMutex = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    BufferReady.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
    DataReady.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
    Mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DbwinBufferSize,
                                     L"DBWIN_BUFFER"));
    if (Mapping)
        View = static_cast<const unsigned char*>(
            MapViewOfFile(Mapping.get(), FILE_MAP_READ, 0, 0, DbwinBufferSize));
    if (!OwnsReaderMutex || !BufferReady || !DataReady || View == nullptr)
    {
        const DWORD error = GetLastError();
        Stop();
        SetLastError(error);
        return false;
    }
    StopRequested = false;
    // A thread that cannot be made leaves nothing to read with.
    if (!NoThrow([&] { ReadingThread = std::thread([this] { ReadLoop(); }); }))
    {
        Stop();
        return false;
    }
    return true;
}

void DebugOutputReader::Stop() noexcept
{
    StopRequested = true;
    if (ReadingThread.joinable())
    {
        // Wakes the reader, which sees the stop flag; without the event it wakes within half a second.
        IgnoreResult(SetEvent(DataReady.get()));
        ReadingThread.join();
    }
    CloseView();
    Mapping.reset();
    DataReady.reset();
    BufferReady.reset();
    if (OwnsReaderMutex)
        IgnoreResult(ReleaseMutex(ReaderMutex.get())); // owned since Start, on this thread
    OwnsReaderMutex = false;
    ReaderMutex.reset();
}

void DebugOutputReader::CloseView() noexcept
{
    if (View != nullptr)
        IgnoreResult(UnmapViewOfFile(View)); // fails only for a view that is not mapped
    View = nullptr;
}

void DebugOutputReader::ReadLoop() noexcept
{
    // A writer waits up to about ten seconds for this before it sends without a reader.
    IgnoreResult(SetEvent(BufferReady.get()));
    while (!StopRequested)
    {
        if (WaitForSingleObject(DataReady.get(), 500) != WAIT_OBJECT_0 || StopRequested)
            continue;
        ReadOne();
        IgnoreResult(SetEvent(BufferReady.get()));
    }
}

void DebugOutputReader::ReadOne() noexcept
{
    DWORD processId = 0;
    memcpy(&processId, View, sizeof(processId));
    const char* text = reinterpret_cast<const char*>(View + sizeof(DWORD));
    // No memory for the line, or a handler that failed: the line is lost, the reading goes on.
    IgnoreResult(NoThrow([&] {
        std::string line(text, strnlen(text, DbwinBufferSize - sizeof(DWORD)));
        if (Handler)
            Handler(processId, line);
        std::lock_guard<std::mutex> guard(ReceivedLock);
        Received.emplace_back(processId, std::move(line));
    }));
}

bool DebugOutputReader::Sync(DWORD timeoutMs) noexcept
{
    // No memory for the marker, or no lock: nothing can be said about what was read.
    return NoThrow(false, [&] {
        static std::atomic<unsigned> serial{0};
        const std::string marker = "RevuvIrez.DebugOutputReader.Sync." +
                                   std::to_string(GetCurrentProcessId()) + "." + std::to_string(serial++);
        OutputDebugStringA(marker.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (TakeOwnLine(marker))
                return true;
            Sleep(10);
        }
        return false;
    });
}

bool DebugOutputReader::TakeOwnLine(const std::string& text)
{
    std::lock_guard<std::mutex> guard(ReceivedLock);
    for (auto it = Received.begin(); it != Received.end(); ++it)
    {
        if (it->first == GetCurrentProcessId() && it->second == text)
        {
            Received.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::pair<DWORD, std::string>> DebugOutputReader::Lines()
{
    std::lock_guard<std::mutex> guard(ReceivedLock);
    return Received;
}

void DebugOutputReader::Clear() noexcept
{
    // The lock could not be taken: the lines stay.
    IgnoreResult(NoThrow([&] {
        std::lock_guard<std::mutex> guard(ReceivedLock);
        Received.clear();
    }));
}

} // namespace RevuvIrez
