#include "FileMonitor.h"

#include "util/BoundedText.h" // PathCapacity
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/TextFormat.h" // SmartStringFormat
#include "util/Timeline.h"

#include <cstdint>
#include <memory>
#include <new>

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

// The worker's side of a monitor. The window is cleared by Stop and read by the worker only under the
// lock, and the worker posts only while it holds the lock: once Stop has cleared it, nothing more reaches
// the queue, so Stop's drain sees every message the worker posted.
struct CFileMonitor::WatchState
{
    WatchState() noexcept { InitializeCriticalSection(&Lock); }
    ~WatchState() { DeleteCriticalSection(&Lock); }
    WatchState(const WatchState&) = delete;
    WatchState& operator=(const WatchState&) = delete;

    std::wstring Dir;
    UniqueHandle StopEvent;
    CRITICAL_SECTION Lock;
    HWND Window = nullptr;
};

CFileMonitor::~CFileMonitor()
{
    Stop();
}

int CFileMonitor::Start(const wchar_t* directory, IFileMonitorEvent* listener) noexcept
{
    if (directory == nullptr || listener == nullptr)
        return 0;
    // Stop leaves the listener in place, so a monitor is started once only.
    if (State || NotifyWnd || Listener != nullptr)
        return 0;

    Listener = listener;
    State = NoThrow(nullptr, [&] {
        auto state = std::make_shared<WatchState>();
        state->Dir = directory;
        return state;
    });
    if (!State)
        return 0;
    if (!CreateNotifyWindow())
        return 0;
    State->Window = NotifyWnd.get(); // before the worker exists: no lock yet
    State->StopEvent.reset(CreateEventW(/* lpEventAttributes */ nullptr, /* bManualReset */ TRUE,
                                        /* bInitialState */ FALSE, /* lpName */ nullptr));
    if (!State->StopEvent)
        return 0;
    // The worker's own reference, which it takes over; the thread's handle is not needed.
    auto* const workerState = new (std::nothrow) std::shared_ptr<WatchState>(State);
    if (workerState == nullptr)
        return 0;
    const UniqueHandle thread(CreateThread(/* lpThreadAttributes */ nullptr, /* dwStackSize */ 0,
                                           WatchThreadProc, workerState,
                                           /* dwCreationFlags */ 0, /* lpThreadId */ nullptr));
    if (!thread)
        delete workerState;
    return thread ? 1 : 0;
}

void CFileMonitor::Stop() noexcept
{
    // The worker is never waited for. Once the window is cleared it posts nothing more, so the drain below
    // sees everything it posted.
    if (State)
    {
        EnterCriticalSection(&State->Lock);
        State->Window = nullptr;
        LeaveCriticalSection(&State->Lock);
    }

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

    // Only now is the worker told to end. Its end (closing its change notification, then every loaded
    // module's thread detach) ran beside the window's destruction when it came first, and held that up
    // from a tenth of a millisecond to fifteen under Wine.
    if (State)
    {
        // Nothing but the event ends a worker that sees no change; should the signal fail, the worker
        // stays in its wait, posting nothing, until the process ends.
        if (State->StopEvent)
            IgnoreResult(SetEvent(State->StopEvent.get()));
        State.reset();
    }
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

    // A message-only window, owned by the calling thread: it only takes the worker's posts, and, unlike a
    // hidden top-level window, it is no part of the desktop, which makes it about half as dear to create
    // under Wine. The window procedure finds this monitor in the creation data.
    NotifyWnd.reset(CreateWindowExW(/* dwExStyle */ 0, className, /* lpWindowName */ className,
                                    /* dwStyle */ 0, 0, 0, 0, 0, HWND_MESSAGE, /* hMenu */ nullptr, instance,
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
    std::shared_ptr<WatchState> state;
    {
        const std::unique_ptr<std::shared_ptr<WatchState>> handed(
            static_cast<std::shared_ptr<WatchState>*>(parameter));
        state.swap(*handed);
    }
    UniqueChangeHandle change(
        FindFirstChangeNotificationW(state->Dir.c_str(), /* bWatchSubtree */ FALSE, ChangeFilter));
    // A directory that cannot be watched gives no handle, and no notification will ever come.
    if (change)
        PostChanges(*state, change.get());
    return 0;
}

void CFileMonitor::PostChanges(WatchState& state, HANDLE change) noexcept
{
    // The stop event first: a stopped monitor's worker ends at its next wait, change or not.
    const HANDLE waitSet[2] = {state.StopEvent.get(), change};
    for (;;)
    {
        const DWORD signalled = WaitForMultipleObjects(2, waitSet, /* bWaitAll */ FALSE, INFINITE);
        if (signalled != WAIT_OBJECT_0 + 1)
            break; // the stop event, or a wait that fails and would fail again at once
        EnterCriticalSection(&state.Lock);
        // A message the queue cannot take loses this notification only; the next change posts again.
        if (state.Window != nullptr)
            IgnoreResult(PostMessageW(state.Window, FileChangedMessage, 0, 0));
        LeaveCriticalSection(&state.Lock);
        // A handle that cannot be re-armed stays signalled: going on would post without end.
        if (!FindNextChangeNotification(change))
            break;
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
