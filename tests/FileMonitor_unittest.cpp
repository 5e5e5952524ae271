// The configuration file monitor on real folders: the worker's notifications reach the listener through
// the message-only window of the starting thread.
#include "logging/FileMonitor.h"
#include "util/UniqueHandle.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// Counts the calls and remembers the threads they came on.
class CountingListener final : public IFileMonitorEvent
{
public:
    int OnFileChanged() noexcept override
    {
        ++Calls;
        Threads.insert(GetCurrentThreadId());
        return 1;
    }

    int Calls = 0;
    std::set<DWORD> Threads;
};

std::wstring ClassNameOf(const CFileMonitor& monitor)
{
    return L"REVUVIREZ_FileMonitorClass_" + std::to_wstring(static_cast<int>(GetCurrentProcessId())) + L"_" +
           std::to_wstring(static_cast<int>(reinterpret_cast<intptr_t>(&monitor)));
}

// Dispatches this thread's messages until done() holds or the time is up; true when it held.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

// Dispatches for a while, for tests that show that nothing arrives.
void PumpFor(DWORD ms)
{
    (void)PumpUntil([] { return false; }, ms); // never done: it only dispatches for the time
}

// Waits, without dispatching, until a FileChangedMessage waits in this thread's queue; gives its window.
[[nodiscard]] HWND WaitForQueuedChange(DWORD timeoutMs = 5000)
{
    const DWORD start = GetTickCount();
    MSG message;
    while (!PeekMessageW(&message, nullptr, FileChangedMessage, FileChangedMessage, PM_NOREMOVE))
    {
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(10);
    }
    EXPECT_EQ(0u, message.wParam);
    EXPECT_EQ(0, message.lParam);
    return message.hwnd;
}

bool ChangeQueued()
{
    MSG message;
    return PeekMessageW(&message, nullptr, FileChangedMessage, FileChangedMessage, PM_NOREMOVE) != FALSE;
}

bool ClassRegistered(const std::wstring& className)
{
    WNDCLASSW windowClass;
    return GetClassInfoW(GetModuleHandleW(nullptr), className.c_str(), &windowClass) != FALSE;
}

// The threads of this process.
std::set<DWORD> OwnThreads()
{
    std::set<DWORD> threads;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    EXPECT_TRUE(snapshot) << "no thread snapshot: error " << GetLastError();
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = snapshot && Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry))
    {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    }
    return threads;
}

// The one thread of this process that is not among before, opened with access; null unless there is
// exactly one.
UniqueHandle OpenStartedThread(const std::set<DWORD>& before, DWORD access)
{
    std::set<DWORD> started;
    for (DWORD id : OwnThreads())
    {
        if (before.count(id) == 0)
            started.insert(id);
    }
    EXPECT_EQ(1u, started.size());
    return UniqueHandle(started.size() == 1 ? OpenThread(access, FALSE, *started.begin()) : nullptr);
}

// Resumes a held thread after a while unless cancelled first, and says whether it had to.
class LateResume
{
public:
    LateResume(HANDLE thread, DWORD afterMs)
        : Thread(thread), AfterMs(afterMs), Cancel(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          Timer(CreateThread(nullptr, 0, Run, this, 0, nullptr))
    {
        EXPECT_TRUE(Cancel && Timer);
    }
    LateResume(const LateResume&) = delete;
    LateResume& operator=(const LateResume&) = delete;
    ~LateResume() { EXPECT_FALSE(Finish()) << "still running when the test ended"; }

    // Cancels the resume unless it came; true when it came.
    bool Finish()
    {
        if (Timer)
        {
            SetEvent(Cancel.get());
            WaitForSingleObject(Timer.get(), INFINITE);
            Timer.reset();
        }
        return Resumed != 0;
    }

private:
    static DWORD WINAPI Run(void* parameter)
    {
        auto* self = static_cast<LateResume*>(parameter);
        if (WaitForSingleObject(self->Cancel.get(), self->AfterMs) == WAIT_TIMEOUT)
        {
            InterlockedExchange(&self->Resumed, 1);
            ResumeThread(self->Thread);
        }
        return 0;
    }

    HANDLE Thread;
    DWORD AfterMs;
    UniqueHandle Cancel;
    UniqueHandle Timer;
    LONG Resumed = 0;
};

class FileMonitorTest : public ::testing::Test
{
protected:
    // The worker arms its notification some time after Start; a change before that is not seen. Probe
    // writes until every listener has one reported, then let their notifications settle and forget them.
    void WaitUntilWatching(const std::wstring& dir, std::initializer_list<CountingListener*> listeners)
    {
        const auto allReported = [&] {
            for (const CountingListener* listener : listeners)
            {
                if (listener->Calls == 0)
                    return false;
            }
            return true;
        };
        for (int i = 0; i < 50 && !allReported(); ++i)
        {
            WriteText(dir + L"\\probe.txt", std::to_string(i));
            (void)PumpUntil(allReported, 100); // the loop's condition asks again
        }
        ASSERT_TRUE(allReported()) << "the monitor never reported a change";
        PumpFor(200);
        for (CountingListener* listener : listeners)
            *listener = CountingListener();
    }

    TempDir Dir;
    CountingListener Listener;
};

TEST_F(FileMonitorTest, DeliversAChangeOnTheStartingThreadThroughItsWindowOnly)
{
    CFileMonitor monitor;
    ASSERT_EQ(1, monitor.Start(Dir.Path().c_str(), &Listener));
    WaitUntilWatching(Dir.Path(), {&Listener});
    const HWND window =
        FindWindowExW(HWND_MESSAGE, nullptr, ClassNameOf(monitor).c_str(), ClassNameOf(monitor).c_str());
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(window, nullptr));

    WriteText(Dir / L"a.ini", "[a]\r\n");
    // The worker only posts: nothing reaches the listener until this thread dispatches.
    EXPECT_EQ(window, WaitForQueuedChange());
    EXPECT_EQ(0, Listener.Calls);

    ASSERT_TRUE(PumpUntil([&] { return Listener.Calls >= 1; }));
    EXPECT_EQ(std::set<DWORD>{GetCurrentThreadId()}, Listener.Threads);
}

TEST_F(FileMonitorTest, ReportsNothingFromASubfolder)
{
    WriteText(Dir / L"sub\\inner.ini", "old");
    CFileMonitor monitor;
    ASSERT_EQ(1, monitor.Start(Dir.Path().c_str(), &Listener));
    WaitUntilWatching(Dir.Path(), {&Listener});

    WriteText(Dir / L"sub\\inner.ini", "new content");
    PumpFor(500);
    EXPECT_EQ(0, Listener.Calls);

    // The monitor still watches its own folder.
    WriteText(Dir / L"outer.ini", "x");
    EXPECT_TRUE(PumpUntil([&] { return Listener.Calls >= 1; }));
}

TEST_F(FileMonitorTest, ABurstGivesOneMessagePerSignalNotOnePerChange)
{
    const std::set<DWORD> before = OwnThreads();
    CFileMonitor monitor;
    ASSERT_EQ(1, monitor.Start(Dir.Path().c_str(), &Listener));
    WaitUntilWatching(Dir.Path(), {&Listener});

    // With the worker held, forty changes all land between two of its waits.
    const UniqueHandle worker = OpenStartedThread(before, THREAD_SUSPEND_RESUME);
    ASSERT_TRUE(worker);
    ASSERT_NE(static_cast<DWORD>(-1), SuspendThread(worker.get()));
    for (int i = 0; i < 40; ++i)
        WriteText(Dir / (L"burst" + std::to_wstring(i) + L".txt"), "x");
    ASSERT_NE(static_cast<DWORD>(-1), ResumeThread(worker.get()));

    ASSERT_TRUE(PumpUntil([&] { return Listener.Calls >= 1; }));
    PumpFor(500);
    // One signal, and at most one more for the changes recorded while it was being handled.
    EXPECT_GE(2, Listener.Calls);
}

TEST_F(FileMonitorTest, StopDeliversWhatWaitsAndIsSafeToRepeat)
{
    CFileMonitor monitor;
    ASSERT_EQ(1, monitor.Start(Dir.Path().c_str(), &Listener));
    WaitUntilWatching(Dir.Path(), {&Listener});
    const std::wstring className = ClassNameOf(monitor);

    WriteText(Dir / L"a.ini", "[a]\r\n");
    ASSERT_NE(nullptr, WaitForQueuedChange());
    Sleep(200); // the rest of the notifications of that write, if any
    EXPECT_EQ(0, Listener.Calls);

    monitor.Stop();
    EXPECT_GE(Listener.Calls, 1);
    EXPECT_EQ(std::set<DWORD>{GetCurrentThreadId()}, Listener.Threads);
    EXPECT_FALSE(ChangeQueued());
    EXPECT_EQ(nullptr, FindWindowExW(HWND_MESSAGE, nullptr, className.c_str(), nullptr));
    EXPECT_FALSE(ClassRegistered(className));

    const int calls = Listener.Calls;
    monitor.Stop();
    WriteText(Dir / L"b.ini", "[b]\r\n");
    PumpFor(300);
    EXPECT_EQ(calls, Listener.Calls);
    // Stop leaves the listener in place, so the monitor cannot be started again.
    EXPECT_EQ(0, monitor.Start(Dir.Path().c_str(), &Listener));
}

TEST_F(FileMonitorTest, StopAndTheEndDoNotWaitForAWorkerThatIsHeld)
{
    const std::set<DWORD> before = OwnThreads();
    auto monitor = std::make_unique<CFileMonitor>();
    ASSERT_EQ(1, monitor->Start(Dir.Path().c_str(), &Listener));
    WaitUntilWatching(Dir.Path(), {&Listener});
    const std::wstring className = ClassNameOf(*monitor);
    const UniqueHandle worker = OpenStartedThread(before, THREAD_SUSPEND_RESUME | SYNCHRONIZE);
    ASSERT_TRUE(worker);

    // Held, the worker neither posts the change nor sees the stop: a Stop that waited for it would end
    // only when the late resume sets it free.
    ASSERT_NE(static_cast<DWORD>(-1), SuspendThread(worker.get()));
    WriteText(Dir / L"a.ini", "[a]\r\n");
    LateResume rescue(worker.get(), 10000);
    monitor->Stop();
    monitor.reset(); // the worker, still held, outlives the monitor
    const bool waited = rescue.Finish();
    EXPECT_FALSE(waited) << "Stop waited for the worker";
    EXPECT_FALSE(ClassRegistered(className));
    if (!waited)
    {
        ASSERT_NE(static_cast<DWORD>(-1), ResumeThread(worker.get()));
    }

    // Set free, it ends at its next wait, with the change it saw never delivered.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.get(), 5000));
    PumpFor(200);
    EXPECT_EQ(0, Listener.Calls);
}

TEST_F(FileMonitorTest, TwoMonitorsHaveClassesOfTheirOwn)
{
    CountingListener second;
    CFileMonitor first;
    auto other = std::make_shared<CFileMonitor>();
    ASSERT_EQ(1, first.Start(Dir.Path().c_str(), &Listener));
    ASSERT_EQ(1, other->Start(Dir.Path().c_str(), &second));
    WaitUntilWatching(Dir.Path(), {&Listener, &second});
    const std::wstring firstClass = ClassNameOf(first);
    const std::wstring otherClass = ClassNameOf(*other);
    EXPECT_NE(firstClass, otherClass);
    EXPECT_NE(nullptr, FindWindowExW(HWND_MESSAGE, nullptr, firstClass.c_str(), nullptr));
    EXPECT_NE(nullptr, FindWindowExW(HWND_MESSAGE, nullptr, otherClass.c_str(), nullptr));

    WriteText(Dir / L"a.ini", "[a]\r\n");
    ASSERT_TRUE(PumpUntil([&] { return Listener.Calls >= 1 && second.Calls >= 1; }));

    // Destroying one monitor stops it and frees its class; the other goes on.
    other.reset();
    EXPECT_FALSE(ClassRegistered(otherClass));
    EXPECT_TRUE(ClassRegistered(firstClass));
    const int calls = Listener.Calls;
    WriteText(Dir / L"b.ini", "[b]\r\n");
    EXPECT_TRUE(PumpUntil([&] { return Listener.Calls > calls; }));
}

TEST_F(FileMonitorTest, StartRefusesMissingArgumentsAndASecondStart)
{
    CFileMonitor monitor;
    EXPECT_EQ(0, monitor.Start(nullptr, &Listener));
    EXPECT_EQ(0, monitor.Start(Dir.Path().c_str(), nullptr));
    monitor.Stop(); // never started: nothing to do
    ASSERT_EQ(1, monitor.Start(Dir.Path().c_str(), &Listener));
    EXPECT_EQ(0, monitor.Start(Dir.Path().c_str(), &Listener));
}

TEST_F(FileMonitorTest, AFolderThatCannotBeWatchedStartsAndStaysSilent)
{
    const std::set<DWORD> before = OwnThreads();
    CFileMonitor monitor;
    ASSERT_EQ(1, monitor.Start((Dir / L"missing").c_str(), &Listener));
    // The worker ends at once; one that has gone already is missing from the snapshot.
    for (DWORD id : OwnThreads())
    {
        if (before.count(id) != 0)
            continue;
        const UniqueHandle worker(OpenThread(SYNCHRONIZE, FALSE, id));
        if (worker)
        {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.get(), 5000));
        }
    }

    // The folder made afterwards is not watched.
    MakeDirs(Dir / L"missing");
    WriteText(Dir / L"missing\\a.ini", "x");
    PumpFor(300);
    EXPECT_EQ(0, Listener.Calls);
    monitor.Stop();
    EXPECT_FALSE(ClassRegistered(ClassNameOf(monitor)));
}

} // namespace
