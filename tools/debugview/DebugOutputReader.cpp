#include "DebugOutputReader.h"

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

bool DebugOutputReader::Start(LineHandler handler)
{
    if (m_reader.joinable())
        return false;
    m_handler = std::move(handler);
    m_lock = CreateMutexW(nullptr, FALSE, L"RevuvIrez.DebugOutputReader");
    if (m_lock == nullptr)
        return false;
    WaitForSingleObject(m_lock, INFINITE); // an abandoned mutex (a reader that died) is owned all the same
    m_bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    m_dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DbwinBufferSize,
                                   L"DBWIN_BUFFER");
    if (m_mapping != nullptr)
        m_view =
            static_cast<const unsigned char*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, DbwinBufferSize));
    if (m_bufferReady == nullptr || m_dataReady == nullptr || m_view == nullptr)
    {
        Stop();
        return false;
    }
    m_stop = false;
    m_reader = std::thread([this] { ReadLoop(); });
    return true;
}

void DebugOutputReader::Stop()
{
    m_stop = true;
    if (m_reader.joinable())
    {
        SetEvent(m_dataReady); // wakes the reader, which sees the stop flag
        m_reader.join();
    }
    if (m_view != nullptr)
        UnmapViewOfFile(m_view);
    m_view = nullptr;
    for (HANDLE* handle : {&m_mapping, &m_dataReady, &m_bufferReady})
    {
        if (*handle != nullptr)
            CloseHandle(*handle);
        *handle = nullptr;
    }
    if (m_lock != nullptr)
    {
        ReleaseMutex(m_lock);
        CloseHandle(m_lock);
        m_lock = nullptr;
    }
}

void DebugOutputReader::ReadLoop()
{
    SetEvent(m_bufferReady);
    while (!m_stop)
    {
        if (WaitForSingleObject(m_dataReady, 500) != WAIT_OBJECT_0 || m_stop)
            continue;
        DWORD processId = 0;
        memcpy(&processId, m_view, sizeof(processId));
        const char* text = reinterpret_cast<const char*>(m_view + sizeof(DWORD));
        std::string line(text, strnlen(text, DbwinBufferSize - sizeof(DWORD)));
        if (m_handler)
            m_handler(processId, line);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_lines.emplace_back(processId, std::move(line));
        }
        SetEvent(m_bufferReady);
    }
}

bool DebugOutputReader::Sync(DWORD timeoutMs)
{
    static std::atomic<unsigned> serial{0};
    const std::string marker = "RevuvIrez.DebugOutputReader.Sync." + std::to_string(GetCurrentProcessId()) +
                               "." + std::to_string(serial++);
    OutputDebugStringA(marker.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
            {
                if (it->first == GetCurrentProcessId() && it->second == marker)
                {
                    m_lines.erase(it);
                    return true;
                }
            }
        }
        Sleep(10);
    }
    return false;
}

std::vector<std::pair<DWORD, std::string>> DebugOutputReader::Lines()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lines;
}

void DebugOutputReader::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
}

} // namespace RevuvIrez
