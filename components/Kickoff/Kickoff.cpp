// Stand-in start-up component. Run opens a top-level window that shows the command line it was given
// and runs the thread's message loop until the window is closed.
//
// "-autoclose=MS" on the command line, or REVUVIREZ_KICKOFF_AUTOCLOSE=MS in the environment, closes the
// window by itself after MS milliseconds, for headless runs.
//
// REVUVIREZ_KICKOFF_LOAD=PATH;PATH... makes Run load those modules first (a relative path is taken
// beside this DLL) and keep them loaded, as a hall loads the framework's modules while it runs. A loaded
// module that exports CreateLogObjects (a log library) has its log objects created.
//
// REVUVIREZ_KICKOFF_FAULT=read|write|stack|throw|abort|thread|twice|version makes Run fault first, for
// the crash report's tests, in one of the ways of common/StandInFault.h.
//
// While the window is open, the component writes a round of records of the switch "Kickoff", one at
// each level, through the log object of the Scribo.dll in the process: when the window appears and
// then every second. The debug INI's levels decide which of them reach the log outputs.
#include "common/KickoffExports.h"
#include "common/StandInFault.h"
#include "common/StandInJournal.h"
#include "util/IgnoreResult.h"
#include "util/ModuleExport.h"
#include "util/NoThrow.h"
#include "util/UniqueHandle.h"
#include "util/WindowClass.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

namespace
{

constexpr wchar_t WindowClassName[] = L"RevuvIrezKickoffWindow";
constexpr wchar_t WindowTitle[] = L"RevuvIrez Hall";
constexpr UINT_PTR AutoCloseTimer = 1;
constexpr UINT_PTR RecordTimer = 2;
constexpr UINT RecordPeriodMs = 1000;
constexpr wchar_t RecordSwitch[] = L"Kickoff";

using RevuvIrez::GetModuleExport;
using RevuvIrez::IgnoreResult;
using RevuvIrez::NoThrow;

HINSTANCE Instance = nullptr;
int RecordRounds = 0;

// Writes one round of records through the log object of the Scribo.dll in the process, if there is one.
// The object is asked for each time: the host may release it and have it made again.
void WriteRecordRound() noexcept
{
    const auto getLog = GetModuleExport<GetLogFn>(GetModuleHandleW(L"Scribo.dll"), "GetLog");
    ILog* log = getLog != nullptr ? getLog() : nullptr;
    if (log == nullptr)
        return;
    ++RecordRounds;
    const int switchId = log->GetSwitchId(RecordSwitch);
    const struct
    {
        int Level;
        const wchar_t* Text;
    } records[] = {
        {LogLevelTrace, L"trace record"},
        {LogLevelKeyTrace, L"key trace record"},
        {LogLevelWarning, L"warning record"},
        {LogLevelError, L"error record"},
    };
    for (const auto& record : records)
    {
        wchar_t text[128] = {};
        IgnoreResult(_snwprintf_s(text, 128, _TRUNCATE, L"round %d: %ls", RecordRounds, record.Text)); // fits
        // A record the log object refuses is missing from the log, which the test reading it sees.
        IgnoreResult(log->WriteRecord(switchId, record.Level, text));
    }
    IgnoreResult(log->Flush()); // what is not flushed now is written when the log closes
}

// The value of "-autoclose=MS" in the command line, else of REVUVIREZ_KICKOFF_AUTOCLOSE; 0 for none.
UINT AutoCloseDelay(const wchar_t* commandLine) noexcept
{
    constexpr wchar_t option[] = L"-autoclose=";
    if (commandLine != nullptr)
    {
        if (const wchar_t* found = wcsstr(commandLine, option))
            return static_cast<UINT>(wcstoul(found + wcslen(option), nullptr, 10));
    }
    const std::wstring fromEnvironment = StandIn::Environment(L"REVUVIREZ_KICKOFF_AUTOCLOSE");
    return fromEnvironment.empty() ? 0 : static_cast<UINT>(wcstoul(fromEnvironment.c_str(), nullptr, 10));
}

// Nothing in it throws: the journal and the records are written without exceptions.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message)
    {
    case WM_TIMER:
        if (wParam == AutoCloseTimer)
        {
            IgnoreResult(KillTimer(window, AutoCloseTimer)); // a timer fires once more at the most
            StandIn::Journal(L"Kickoff AutoClose");
            IgnoreResult(DestroyWindow(window)); // fails only for a window that is gone already
        }
        else if (wParam == RecordTimer)
        {
            WriteRecordRound();
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Loads the modules named by REVUVIREZ_KICKOFF_LOAD. They stay loaded for the rest of the process.
void LoadRequestedModules() // throws std::bad_alloc
{
    const std::wstring list = StandIn::Environment(L"REVUVIREZ_KICKOFF_LOAD");
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        const bool relative = name.find(L':') == std::wstring::npos && name[0] != L'\\';
        RevuvIrez::UniqueModule module(
            LoadLibraryW((relative ? StandIn::OwnModuleDir() + name : name).c_str()));
        StandIn::Journal(L"Kickoff Loaded %ls %ls", name.c_str(), module ? L"ok" : L"failed");
        const auto createLogObjects = GetModuleExport<CreateLogObjectsFn>(module.get(), "CreateLogObjects");
        // A log library without objects shows in the journal of its calls.
        if (createLogObjects != nullptr)
            IgnoreResult(createLogObjects());
        // Kept loaded on purpose for the rest of the process, as a hall keeps the framework's modules.
        IgnoreResult(module.release());
    }
}

// The description of the hall window's class.
WNDCLASSW HallWindowClass() noexcept
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a class takes a system colour's index + 1 for a brush
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = WindowClassName;
    return windowClass;
}

class StartComponent final : public IStartComponent
{
public:
    int __stdcall Init() noexcept override
    {
        StandIn::Journal(L"Kickoff Init");
        return StandIn::Switch(L"Init=0") ? 0 : 1;
    }

    // NOLINTNEXTLINE(bugprone-exception-escape): only FaultIfAsked's throw fault, which ends the process
    int __stdcall Run(const wchar_t* commandLine) noexcept override
    {
        StandIn::FaultIfAsked(L"REVUVIREZ_KICKOFF_FAULT");
        int result = 0;
        if (!NoThrow([&] { result = RunHall(commandLine); }))
        {
            StandIn::Journal(L"Kickoff RunFailed");
            return 0;
        }
        return result;
    }

private:
    [[nodiscard]] int RunHall(const wchar_t* commandLine) // throws std::bad_alloc
    {
        StandIn::Journal(L"Kickoff Run [%ls]", commandLine ? commandLine : L"(null)");
        LoadRequestedModules();
        if (StandIn::Switch(L"Run=return")) // a hall that closes at once, for start-up measurements
            return 0;

        // Registered for the time of one Run. A class that cannot be registered makes the window fail,
        // which is journalled.
        RevuvIrez::WindowClass windowClass;
        IgnoreResult(windowClass.Register(HallWindowClass()));
        RevuvIrez::UniqueWindow window(CreateWindowExW(
            0, WindowClassName, WindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 200,
            /* hWndParent */ nullptr, /* hMenu */ nullptr, Instance,
            /* lpParam */ nullptr));
        if (!window)
        {
            StandIn::Journal(L"Kickoff WindowFailed %lu", GetLastError());
            return 0;
        }
        const std::wstring shown = std::wstring(L"Command line: ") + (commandLine ? commandLine : L"");
        // The label goes with its parent window; one that fails leaves the window without text.
        IgnoreResult(CreateWindowExW(0, L"STATIC", shown.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 12,
                                     600, 140, window.get(), /* hMenu */ nullptr, Instance,
                                     /* lpParam */ nullptr));
        IgnoreResult(ShowWindow(window.get(), SW_SHOW)); // gives the earlier visibility, not a status
        // A timer that cannot be set leaves the window to be closed by hand, which a test's time-out sees.
        if (const UINT delay = AutoCloseDelay(commandLine))
            IgnoreResult(SetTimer(window.get(), AutoCloseTimer, delay, nullptr));
        StandIn::Journal(L"Kickoff WindowShown");
        WriteRecordRound();
        IgnoreResult(SetTimer(window.get(), RecordTimer, RecordPeriodMs, nullptr));
        // Lines of the stand-in begin with "Kickoff:", so that a reader can tell them from the host's.
        OutputDebugStringW(
            (L"Kickoff: window \"" + std::wstring(WindowTitle) + L"\" shows \"" + shown + L"\"").c_str());

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            IgnoreResult(TranslateMessage(&message)); // tells only whether a character message was made
            IgnoreResult(DispatchMessageW(&message)); // gives the window procedure's result
        }
        // The window destroyed itself when it closed; only a loop that failed leaves it to destroy.
        if (!IsWindow(window.get()))
            IgnoreResult(window.release());
        window.reset();
        OutputDebugStringW(L"Kickoff: window closed, the hall ends");
        StandIn::Journal(L"Kickoff RunEnd");
        return 0;
    }
};

} // namespace

extern "C"
{

    __declspec(dllexport) IStartComponent* KickoffCreateComponent(int componentId) noexcept
    {
        if (componentId != StartComponentId)
            return nullptr;
        return new (std::nothrow) StartComponent();
    }

    __declspec(dllexport) void KickoffDestroyComponent(IStartComponent* component) noexcept
    {
        delete static_cast<StartComponent*>(component);
    }

    BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) noexcept
    {
        if (reason == DLL_PROCESS_ATTACH)
            Instance = instance;
        return TRUE;
    }

} // extern "C"
