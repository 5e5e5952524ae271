// Directory-change notification delivered on the thread that starts watching.
#pragma once

#include "util/UniqueHandle.h"
#include "util/WindowClass.h"

#include <windows.h>

#include <memory>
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
// notification to a listener through a message-only window of the starting thread. The owner keeps it in a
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

    // Stops the worker without waiting for it: from here on it posts nothing, and it ends on its own
    // whenever it next runs. Then delivers the notifications still waiting in the queue, destroys the
    // window and unregisters its class. Safe on a monitor that never started, and safe to repeat.
    void Stop() noexcept;

private:
    // What the worker uses, shared with it so that Stop, and the monitor's end, need not wait for it.
    struct WatchState;

    // The window class of this monitor: "REVUVIREZ_FileMonitorClass_<process id>_<address>".
    [[nodiscard]] int FormatClassName(wchar_t* destination, int count) const noexcept;
    // Registers the class and creates the message-only window of the starting thread, with this monitor in
    // its creation data. 0, with neither left behind, when a step fails.
    [[nodiscard]] int CreateNotifyWindow() noexcept;
    // The worker: watches the state's folder and posts its changes until the stop event; it takes over a
    // heap-held std::shared_ptr<WatchState>.
    static DWORD WINAPI WatchThreadProc(void* parameter) noexcept;
    // The worker's loop: waits for the stop event or a change and posts FileChangedMessage for each
    // change while the state still names a window.
    static void PostChanges(WatchState& state, HANDLE change) noexcept;
    // Keeps the monitor from WM_NCCREATE's creation data and hands each FileChangedMessage to the listener.
    static LRESULT CALLBACK NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    std::shared_ptr<WatchState> State; // held from Start to Stop
    // Declared before the window, so that member destruction too ends the window before its class.
    WindowClass NotifyClass;
    UniqueWindow NotifyWnd;
    IFileMonitorEvent* Listener = nullptr;
};

} // namespace RevuvIrez
