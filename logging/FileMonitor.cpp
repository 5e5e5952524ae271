#include "FileMonitor.h"

#include "util/PathHelpers.h" // PathCapacity
#include "util/TextFormat.h"  // SmartStringFormat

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
    try
    {
        Dir = directory;
    }
    catch (...)
    {
        return 0;
    }

    if (!CreateNotifyWindow())
        return 0;
    StopEvent.reset(CreateEventW(/* lpEventAttributes */ nullptr, /* bManualReset */ FALSE,
                                 /* bInitialState */ FALSE, /* lpName */ nullptr));
    if (!StopEvent)
        return 0;
    Thread.reset(CreateThread(/* lpThreadAttributes */ nullptr, /* dwStackSize */ 0, WatchThreadProc, this,
                              /* dwCreationFlags */ 0, /* lpThreadId */ nullptr));
    return Thread ? 1 : 0;
}

void CFileMonitor::Stop() noexcept
{
    // Cleared before the event is signalled, so a worker woken by it sees the flag and ends.
    Running = 0;
    if (StopEvent)
        SetEvent(StopEvent.get());
    if (Thread)
    {
        // The worker has posted its last message once it has ended, so the drain below sees them all.
        WaitForSingleObject(Thread.get(), INFINITE);
        Thread.reset();
    }
    StopEvent.reset();

    if (!NotifyWnd)
        return;
    if (IsWindow(NotifyWnd.get()))
    {
        MSG message;
        while (PeekMessageW(&message, NotifyWnd.get(), FileChangedMessage, FileChangedMessage, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        NotifyWnd.reset();
    }
    else
    {
        // Already destroyed with its thread; there is nothing left to close.
        (void)NotifyWnd.release();
    }
    wchar_t className[PathCapacity] = {};
    if (FormatClassName(className, PathCapacity))
        UnregisterClassW(className, GetModuleHandleW(nullptr));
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
    wchar_t className[PathCapacity] = {};
    if (!FormatClassName(className, PathCapacity))
        return 0;
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = NotifyWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) == 0)
        return 0; // a class of that name exists already

    // Style 0 and no parent: a top-level window that is never shown, owned by the calling thread.
    NotifyWnd.reset(CreateWindowExW(/* dwExStyle */ 0, className, /* lpWindowName */ className,
                                    /* dwStyle */ 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT,
                                    /* hWndParent */ nullptr, /* hMenu */ nullptr, instance,
                                    /* lpParam */ nullptr));
    if (!NotifyWnd)
    {
        // Stop unregisters the class only with its window; without one the name would stay taken.
        UnregisterClassW(className, instance);
        return 0;
    }
    // SetWindowLongPtrW is SetWindowLongW on 32-bit Windows and keeps the whole address on 64-bit.
    SetWindowLongPtrW(NotifyWnd.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return 1;
}

DWORD WINAPI CFileMonitor::WatchThreadProc(void* parameter) noexcept
{
    CFileMonitor* monitor = static_cast<CFileMonitor*>(parameter);
    UniqueChangeHandle change(
        FindFirstChangeNotificationW(monitor->Dir.c_str(), monitor->WatchSubtree, ChangeFilter));
    if (!change)
        return 0; // the directory cannot be watched: no notification will ever come

    const HANDLE waitSet[2] = {change.get(), monitor->StopEvent.get()};
    while (monitor->Running)
    {
        const DWORD signalled = WaitForMultipleObjects(2, waitSet, /* bWaitAll */ FALSE, INFINITE);
        if (signalled == WAIT_OBJECT_0)
        {
            PostMessageW(monitor->NotifyWnd.get(), FileChangedMessage, 0, 0);
            // A handle that cannot be re-armed stays signalled, and a failed wait fails again at once:
            // going on would post without end.
            if (!FindNextChangeNotification(change.get()))
                break;
        }
        else if (signalled == WAIT_FAILED)
        {
            break;
        }
    }
    return 0;
}

LRESULT CALLBACK CFileMonitor::NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Null until CreateNotifyWindow stores it, which is after the creation messages.
    CFileMonitor* monitor = reinterpret_cast<CFileMonitor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == FileChangedMessage && monitor != nullptr && monitor->Listener != nullptr)
        (void)monitor->Listener->OnFileChanged();
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace RevuvIrez
