#include "FileMonitor.h"

#include "util/BoundedText.h" // PathCapacity
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/TextFormat.h" // SmartStringFormat
#include "util/Timeline.h"

#include <cstdint>

namespace RevuvIrez
{

namespace
{
// Creation, deletion and renaming of files and folders, and changes of attributes, size, last-write
// time and security: 0x11F.
constexpr DWORD ChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                               FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SECURITY;
} // namespace

CFileMonitor::~CFileMonitor()
{
    Stop();
}

int CFileMonitor::Start(const wchar_t* directory, IFileMonitorEvent* listener) noexcept
{
    if (directory == nullptr || listener == nullptr)
        return 0;
    // Stop leaves the listener in place, so a monitor is started once only.
    if (Thread || StopEvent || NotifyWnd || Listener != nullptr)
        return 0;

    Listener = listener;
    WatchSubtree = FALSE;
    Running = 1;
    if (!NoThrow([&] { Dir = directory; }))
        return 0;

    if (!CreateNotifyWindow())
        return 0;
    StopEvent.reset(CreateEventW(/* lpEventAttributes */ nullptr, /* bManualReset */ FALSE,
                                 /* bInitialState */ FALSE, /* lpName */ nullptr));
    if (!StopEvent)
        return 0;
    PostingDone.reset(CreateEventW(/* lpEventAttributes */ nullptr, /* bManualReset */ TRUE,
                                   /* bInitialState */ FALSE, /* lpName */ nullptr));
    if (!PostingDone)
        return 0;
    Thread.reset(CreateThread(/* lpThreadAttributes */ nullptr, /* dwStackSize */ 0, WatchThreadProc, this,
                              /* dwCreationFlags */ 0, /* lpThreadId */ nullptr));
    return Thread ? 1 : 0;
}

void CFileMonitor::Stop() noexcept
{
    // Cleared before the event is signalled, so a worker woken by it sees the flag and ends.
    Running = 0;
    // Nothing but the event wakes a worker that sees no change, so a failed signal has no remedy here.
    if (StopEvent)
        IgnoreResult(SetEvent(StopEvent.get()));
    if (Thread)
    {
        // Once the worker has signalled PostingDone it posts nothing more and touches nothing of this
        // monitor, so the drain below sees every message it posted. Its end is not waited for: closing its
        // change notification and ending the thread (which calls every loaded module) take it another
        // millisecond or more, sometimes fifteen, and change nothing here. An endless wait on a valid
        // handle ends only with the signal.
        IgnoreResult(WaitForSingleObject(PostingDone.get(), INFINITE));
        Thread.reset();
    }
    PostingDone.reset();
    StopEvent.reset();

    if (NotifyWnd && IsWindow(NotifyWnd.get()))
    {
        MSG message;
        while (PeekMessageW(&message, NotifyWnd.get(), FileChangedMessage, FileChangedMessage, PM_REMOVE))
        {
            // Neither result means anything for this message.
            IgnoreResult(TranslateMessage(&message));
            IgnoreResult(DispatchMessageW(&message));
        }
        NotifyWnd.reset();
    }
    else if (NotifyWnd)
    {
        // Already destroyed with its thread; there is nothing left to close.
        IgnoreResult(NotifyWnd.release());
    }
    // Held only together with a window: CreateNotifyWindow gives it up when the window fails.
    NotifyClass.Reset();
}

int CFileMonitor::FormatClassName(wchar_t* destination, int count) const noexcept
{
    // The address as a signed 32-bit number keeps the name apart from other monitors of the process,
    // and the process id from monitors of other processes.
    return SmartStringFormat(destination, count, 0, L"REVUVIREZ_FileMonitorClass_%d_%d",
                             static_cast<int>(GetCurrentProcessId()),
                             static_cast<int>(reinterpret_cast<std::intptr_t>(this)));
}

int CFileMonitor::CreateNotifyWindow() noexcept
{
    REVUVIREZ_TIMELINE_SCOPE(MonitorWindow);
    wchar_t className[PathCapacity] = {};
    if (!FormatClassName(className, PathCapacity))
        return 0;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!NotifyClass.Register(className, NotifyWndProc, instance))
        return 0; // a class of that name exists already

    // Style 0 and no parent: a top-level window that is never shown, owned by the calling thread. The
    // window procedure finds this monitor in the creation data.
    NotifyWnd.reset(CreateWindowExW(/* dwExStyle */ 0, className, /* lpWindowName */ className,
                                    /* dwStyle */ 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT,
                                    /* hWndParent */ nullptr, /* hMenu */ nullptr, instance,
                                    /* lpParam */ this));
    if (!NotifyWnd)
    {
        // Stop has no window to go with the class; without this the name would stay taken.
        NotifyClass.Reset();
        return 0;
    }
    return 1;
}

DWORD WINAPI CFileMonitor::WatchThreadProc(void* parameter) noexcept
{
    CFileMonitor* monitor = static_cast<CFileMonitor*>(parameter);
    const HANDLE postingDone = monitor->PostingDone.get();
    {
        // Closed after the signal below: its close can take a while and concerns only this thread.
        UniqueChangeHandle change(
            FindFirstChangeNotificationW(monitor->Dir.c_str(), monitor->WatchSubtree, ChangeFilter));
        // A directory that cannot be watched gives no handle, and no notification will ever come.
        if (change)
            PostChanges(*monitor, change.get());
        // The last use of the monitor: Stop may destroy it as soon as this is signalled. Should the
        // signal fail, Stop would wait for ever, but the event is valid for the whole of Stop's wait.
        IgnoreResult(SetEvent(postingDone));
    }
    return 0;
}

void CFileMonitor::PostChanges(const CFileMonitor& monitor, HANDLE change) noexcept
{
    const HANDLE waitSet[2] = {change, monitor.StopEvent.get()};
    while (monitor.Running)
    {
        const DWORD signalled = WaitForMultipleObjects(2, waitSet, /* bWaitAll */ FALSE, INFINITE);
        if (signalled == WAIT_OBJECT_0)
        {
            // A message the queue cannot take loses this notification only; the next change posts again.
            IgnoreResult(PostMessageW(monitor.NotifyWnd.get(), FileChangedMessage, 0, 0));
            // A handle that cannot be re-armed stays signalled, and a failed wait fails again at once:
            // going on would post without end.
            if (!FindNextChangeNotification(change))
                break;
        }
        else if (signalled == WAIT_FAILED)
        {
            break;
        }
    }
}

LRESULT CALLBACK CFileMonitor::NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE)
    {
        // The first message with the creation data; the few messages before it find no monitor.
        // SetWindowLongPtrW is SetWindowLongW on 32-bit Windows and keeps the whole address on 64-bit;
        // what it returns is the null value the user data held before.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_NCCREATE's lParam is the creation data's address
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        IgnoreResult(
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams)));
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the user data holds the monitor's address, set above
    CFileMonitor* monitor = reinterpret_cast<CFileMonitor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == FileChangedMessage && monitor != nullptr && monitor->Listener != nullptr)
        IgnoreResult(monitor->Listener->OnFileChanged()); // nothing here acts on it
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace RevuvIrez
