// Reads the debugger output of every process in the session (the DBWIN protocol that debug viewers
// use): each OutputDebugString arrives as the sender's process id and its text in the ANSI code page.
#pragma once

#include "util/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace RevuvIrez
{

// One reader at a time per session: the buffer and its two events are shared by all processes, so a
// reader holds the named mutex "RevuvIrez.DebugOutputReader" from Start to Stop, and a second reader
// (another test, the hall demo) waits for the first to stop.
class DebugOutputReader
{
public:
    using LineHandler = std::function<void(DWORD processId, const std::string& text)>;

    DebugOutputReader() = default;
    ~DebugOutputReader();
    DebugOutputReader(const DebugOutputReader&) = delete;
    DebugOutputReader& operator=(const DebugOutputReader&) = delete;

    // Waits for the reader's mutex, creates the buffer and the events and starts the reading thread;
    // false when a failure stands in the way (GetLastError tells which). The handler, when given, sees
    // each line on the reading thread as it arrives; one that throws loses only its line.
    [[nodiscard]] bool Start(LineHandler handler = nullptr) noexcept;
    // Stops reading and lets the next reader start. Lines read so far stay available. Call it on the
    // thread that called Start, which owns the mutex.
    void Stop() noexcept;
    // Waits up to timeoutMs until every line sent before this call has been read; false on time-out.
    [[nodiscard]] bool Sync(DWORD timeoutMs = 15000) noexcept;
    // The lines read so far, with their senders.
    std::vector<std::pair<DWORD, std::string>> Lines();
    // Forgets the lines read so far.
    void Clear() noexcept;

private:
    void ReadLoop() noexcept;
    void ReadOne() noexcept;
    void CloseView() noexcept;
    // Removes the first line of this process with that text from the lines read; false when there is
    // none. Throws std::system_error when the lock cannot be taken.
    [[nodiscard]] bool TakeOwnLine(const std::string& text);

    UniqueHandle ReaderMutex; // owned from Start to Stop
    bool OwnsReaderMutex = false;
    UniqueHandle BufferReady;
    UniqueHandle DataReady;
    UniqueHandle Mapping;
    const unsigned char* View = nullptr;
    LineHandler Handler;
    std::atomic<bool> StopRequested{false};
    std::mutex ReceivedLock;
    std::vector<std::pair<DWORD, std::string>> Received;
    std::thread ReadingThread;
};

} // namespace RevuvIrez
