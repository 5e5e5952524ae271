// Directory-change notification delivered on the thread that starts watching.
#pragma once

#include "util/UniqueHandle.h"
#include "util/WindowClass.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace RevuvIrez
{

// Receives a monitor's notifications, always on the thread that started the monitor.
class IFileMonitorEvent
{
public:
    // Something changed directly in the watched directory. The monitor ignores the result.
    [[nodiscard]] virtual int OnFileChanged() noexcept = 0;

protected:
    // Listeners are never destroyed through this interface.
    ~IFileMonitorEvent() = default;
};

// What the worker posts to the notification window for each signal, with both parameters 0.
constexpr UINT FileChangedMessage = WM_USER + 1;

// Watches one directory (not its subfolders) from a worker thread and reports each change
// notification to a listener through a hidden window of the starting thread. The owner keeps it in a
// std::shared_ptr; Start, Stop and the destruction all belong to the starting thread.
class CFileMonitor
{
public:
    // A monitor that has not started.
    CFileMonitor() noexcept = default;
    // Stops the monitor.
    ~CFileMonitor();
    CFileMonitor(const CFileMonitor&) = delete;
    CFileMonitor& operator=(const CFileMonitor&) = delete;

    // Starts watching directory for listener, which must outlive the monitor. 1 when the worker was
    // created; 0 for a missing argument, a monitor started before, or a failed step. A directory that
    // cannot be watched still gives 1, and then never reports.
    [[nodiscard]] int Start(const wchar_t* directory, IFileMonitorEvent* listener) noexcept;

    // Stops the worker and waits until it has posted its last notification (the thread then ends on its
    // own), delivers the notifications still waiting in the queue, destroys the window and unregisters
    // its class. Safe on a monitor that never started, and safe to repeat.
    void Stop() noexcept;

private:
    // The window class of this monitor: "REVUVIREZ_FileMonitorClass_<process id>_<address>".
    [[nodiscard]] int FormatClassName(wchar_t* destination, int count) const noexcept;
    // Registers the class and creates the hidden window of the starting thread, with this monitor in
    // its creation data. 0, with neither left behind, when a step fails.
    [[nodiscard]] int CreateNotifyWindow() noexcept;
    // The worker: watches Dir, posts its changes, then signals PostingDone.
    static DWORD WINAPI WatchThreadProc(void* parameter) noexcept;
    // The worker's loop: waits for a change or the stop event and posts FileChangedMessage for each
    // change, while Running is set.
    static void PostChanges(const CFileMonitor& monitor, HANDLE change) noexcept;
    // Keeps the monitor from WM_NCCREATE's creation data and hands each FileChangedMessage to the listener.
    static LRESULT CALLBACK NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    std::wstring Dir;
    UniqueHandle Thread;
    UniqueHandle StopEvent;
    // Manual-reset, signalled by the worker once it has posted its last message and is done with the
    // monitor: what Stop waits for.
    UniqueHandle PostingDone;
    // Declared before the window, so that member destruction too ends the window before its class.
    WindowClass NotifyClass;
    UniqueWindow NotifyWnd;
    BOOL WatchSubtree = FALSE;
    // Written by Stop, read by the worker after every wait.
    std::atomic<int> Running{0};
    IFileMonitorEvent* Listener = nullptr;
};

} // namespace RevuvIrez
