// Stand-in log library. Its log object registers switch names, filters records by the level of their
// switch and of each output, and writes them to a log file and to the debugger output.
//
// Journal lines begin with "Scribo" for calls from the process's executable (the host) and with
// "Scribo[<module>]" for calls from any other module, so that tests can tell the host's calls apart.
// REVUVIREZ_STANDIN=GetLog=null makes GetLog give no object.
// REVUVIREZ_SCRIBO_FAULT=read|write|stack|throw|abort|thread|twice|version makes CreateLogObjects fault
// first, for the crash report's tests, in one of the ways of common/StandInFault.h.
//
// Every entry point is noexcept: what cannot be allocated or locked makes the call fail with 0 (or null)
// rather than let an exception reach the caller's module. Each takes its return address in its own body,
// before the work that can throw, since the caller is known by it and a helper's frame would name this
// library instead.
#include "abi/ComponentAbi.h"
#include "common/StandInFault.h"
#include "common/StandInJournal.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/UniqueHandle.h"
#include "util/Utf8Conversion.h" // ToUtf8

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#ifdef _MSC_VER
#include <intrin.h>
#define SCRIBO_CALLER() _ReturnAddress()
#else
#define SCRIBO_CALLER() __builtin_return_address(0)
#endif

namespace
{

using RevuvIrez::IgnoreResult;
using RevuvIrez::NoThrow;

constexpr int OutputCount = 2;
constexpr size_t SwitchNameLimit = 63;

bool ValidOutput(int output) noexcept
{
    return output == LogOutputFile || output == LogOutputDebugger;
}

const wchar_t* LevelName(int level) noexcept
{
    switch (level)
    {
    case LogLevelTrace:
        return L"Trace";
    case LogLevelKeyTrace:
        return L"KeyTrace";
    case LogLevelWarning:
        return L"Warning";
    case LogLevelError:
        return L"Error";
    default:
        return L"Level";
    }
}

// "Scribo" for a call from the executable, "Scribo[Kickoff.dll]" for one from another module.
std::wstring JournalHead(void* returnAddress) // throws std::bad_alloc
{
    HMODULE caller = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &caller);
    if (caller == nullptr || caller == GetModuleHandleW(nullptr))
        return L"Scribo";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(caller, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    return L"Scribo[" + std::wstring(name != nullptr ? name + 1 : path) + L"]";
}

bool SameName(const std::wstring& a, const wchar_t* b) noexcept
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Creates every missing folder of the file's path; existing ones and the drive are left as they are.
void CreateParentFolders(const std::wstring& filePath) // throws std::bad_alloc
{
    for (size_t pos = filePath.find_first_of(L"\\/", 1); pos != std::wstring::npos;
         pos = filePath.find_first_of(L"\\/", pos + 1))
    {
        const std::wstring folder = filePath.substr(0, pos);
        // A folder that is there already fails; one that cannot be made fails the file's opening.
        if (!folder.empty() && folder.back() != L':')
            IgnoreResult(CreateDirectoryW(folder.c_str(), nullptr));
    }
}

class LogObject final : public ILog
{
public:
    ~LogObject() { CloseFile(); }

    int __stdcall GetSwitchId(const wchar_t* name) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            const int id = RegisterSwitch(name);
            StandIn::Journal(L"%ls GetSwitchId %ls %d", JournalHead(caller).c_str(),
                             name != nullptr ? name : L"(null)", id);
            return id;
        });
    }

    int __stdcall WriteRecord(int switchId, int level, const wchar_t* text) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls WriteRecord %d %d %ls", JournalHead(caller).c_str(), switchId, level,
                             text != nullptr ? text : L"(null)");
            std::lock_guard<std::mutex> guard(StateLock);
            if (switchId < 1 || static_cast<size_t>(switchId) > Switches.size())
                return 0;
            // A record of level None or above would pass an output set to None, which lets nothing pass.
            if (level >= LogLevelNone)
                return 0;
            const std::wstring record = L"[" + Switches[switchId - 1] + L"] " + LevelName(level) + L": " +
                                        (text != nullptr ? text : L"");
            int written = 0;
            if (Passes(LogOutputFile, switchId, level) && File)
            {
                SYSTEMTIME now;
                GetLocalTime(&now);
                wchar_t stamp[64] = {};
                // Fits: any values give 53 characters at the most.
                IgnoreResult(_snwprintf_s(stamp, 64, _TRUNCATE, L"%04u-%02u-%02u %02u:%02u:%02u.%03u %5lu ",
                                          now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                          now.wSecond, now.wMilliseconds, GetCurrentProcessId()));
                const std::string line = RevuvIrez::ToUtf8(stamp + record + L"\r\n"); // throws std::bad_alloc
                DWORD done = 0;
                if (WriteFile(File.get(), line.data(), static_cast<DWORD>(line.size()), &done, nullptr))
                    ++written;
            }
            if (Passes(LogOutputDebugger, switchId, level))
            {
                OutputDebugStringW((L"Scribo: " + record).c_str());
                ++written;
            }
            return written;
        });
    }

    int __stdcall Flush() noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls Flush", JournalHead(caller).c_str());
            std::lock_guard<std::mutex> guard(StateLock);
            // What cannot be flushed now is written when the file closes.
            if (File)
                IgnoreResult(FlushFileBuffers(File.get()));
            return 1;
        });
    }

    int __stdcall SetSwitchLevel(int output, int switchId, int level) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls SetSwitchLevel %d %d %d", JournalHead(caller).c_str(), output, switchId,
                             level);
            std::lock_guard<std::mutex> guard(StateLock);
            if (!ValidOutput(output) || switchId < 1 || static_cast<size_t>(switchId) > Switches.size())
                return 0;
            Outputs[output].SwitchLevels[switchId] = level;
            return 1;
        });
    }

    int __stdcall SetOutputLevel(int output, int level) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls SetOutputLevel %d %d", JournalHead(caller).c_str(), output, level);
            std::lock_guard<std::mutex> guard(StateLock);
            if (!ValidOutput(output))
                return 0;
            Outputs[output].Level = level;
            return 1;
        });
    }

    int __stdcall OpenFileOutput(const wchar_t* path) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls OpenFileOutput %ls", JournalHead(caller).c_str(),
                             path != nullptr ? path : L"(null)");
            std::lock_guard<std::mutex> guard(StateLock);
            if (path == nullptr || path[0] == L'\0')
            {
                CloseFile();
                return 0;
            }
            // The same name again keeps the open file: each apply of the host hands it over anew.
            if (File && SameName(FilePath, path))
                return 1;
            CloseFile();
            FilePath = path;
            CreateParentFolders(FilePath);
            File.reset(CreateFileW(path, FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            Outputs[LogOutputFile].Open = static_cast<bool>(File);
            return Outputs[LogOutputFile].Open ? 1 : 0;
        });
    }

    int __stdcall OpenDebuggerOutput() noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls OpenDebuggerOutput", JournalHead(caller).c_str());
            std::lock_guard<std::mutex> guard(StateLock);
            Outputs[LogOutputDebugger].Open = true;
            return 1;
        });
    }

    int __stdcall CloseOutput(int output) noexcept override
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls CloseOutput %d", JournalHead(caller).c_str(), output);
            std::lock_guard<std::mutex> guard(StateLock);
            if (!ValidOutput(output))
                return 0;
            if (output == LogOutputFile)
                CloseFile();
            Outputs[output].Open = false;
            return 1;
        });
    }

private:
    struct Output
    {
        bool Open = false;
        int Level = LogLevelNone;
        std::map<int, int> SwitchLevels; // a switch without its own level lets every level pass
    };

    // The id of a switch name, registered on first use: its place in the list, from 1, so the same
    // name (in any case, as INI keys are) always gives the same id. 0 for a name that is not valid.
    int RegisterSwitch(const wchar_t* name) // throws std::bad_alloc, std::system_error
    {
        if (name == nullptr)
            return 0;
        const size_t length = wcslen(name);
        if (length == 0 || length > SwitchNameLimit || wcschr(name, L' ') != nullptr)
            return 0;
        std::lock_guard<std::mutex> guard(StateLock);
        for (size_t i = 0; i < Switches.size(); ++i)
        {
            if (SameName(Switches[i], name))
                return static_cast<int>(i + 1);
        }
        Switches.emplace_back(name);
        return static_cast<int>(Switches.size());
    }

    bool Passes(int output, int switchId, int level) const noexcept
    {
        const Output& target = Outputs[output];
        if (!target.Open || level < target.Level)
            return false;
        const auto own = target.SwitchLevels.find(switchId);
        return own == target.SwitchLevels.end() || level >= own->second;
    }

    void CloseFile() noexcept
    {
        if (File)
        {
            IgnoreResult(FlushFileBuffers(File.get())); // the close writes what is left all the same
            File.reset();
        }
        FilePath.clear();
        Outputs[LogOutputFile].Open = false;
    }

    std::mutex StateLock;
    std::vector<std::wstring> Switches;
    Output Outputs[OutputCount];
    RevuvIrez::UniqueHandle File;
    std::wstring FilePath;
};

std::mutex ObjectsLock;
LogObject* CurrentLog = nullptr; // made by CreateLogObjects, destroyed by ReleaseLogObjects

} // namespace

extern "C"
{

#ifndef SCRIBO_NO_CREATELOGOBJECTS
    // Creates the log object unless it exists already.
    // NOLINTNEXTLINE(bugprone-exception-escape): only FaultIfAsked's throw fault, which ends the process
    __declspec(dllexport) int CreateLogObjects() noexcept
    {
        StandIn::FaultIfAsked(L"REVUVIREZ_SCRIBO_FAULT");
#ifdef SCRIBO_NEXT_BUILD
        // One read more than the release before it: the same behaviour from other code.
        static volatile long NextBuild = 1;
        (void)NextBuild;
#endif
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls CreateLogObjects", JournalHead(caller).c_str());
            std::lock_guard<std::mutex> guard(ObjectsLock);
            if (CurrentLog == nullptr)
                CurrentLog = new (std::nothrow) LogObject();
            return CurrentLog != nullptr ? 1 : 0;
        });
    }
#endif

#ifndef SCRIBO_NO_GETLOG
    // The log object, or null before CreateLogObjects and after ReleaseLogObjects.
    __declspec(dllexport) ILog* GetLog() noexcept
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(nullptr, [&]() -> ILog* {
            StandIn::Journal(L"%ls GetLog", JournalHead(caller).c_str());
            if (StandIn::Switch(L"GetLog=null"))
                return nullptr;
            std::lock_guard<std::mutex> guard(ObjectsLock);
            return CurrentLog;
        });
    }
#endif

#ifndef SCRIBO_NO_RELEASELOGOBJECTS
    // Closes the outputs and destroys the log object.
    __declspec(dllexport) int ReleaseLogObjects() noexcept
    {
        void* const caller = SCRIBO_CALLER();
        return NoThrow(0, [&] {
            StandIn::Journal(L"%ls ReleaseLogObjects", JournalHead(caller).c_str());
            std::lock_guard<std::mutex> guard(ObjectsLock);
            delete CurrentLog;
            CurrentLog = nullptr;
            return 1;
        });
    }
#endif

    BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) noexcept
    {
        if (reason == DLL_PROCESS_ATTACH)
        {
            wchar_t path[MAX_PATH] = {};
            GetModuleFileNameW(instance, path, MAX_PATH);
            StandIn::Journal(L"Scribo Loaded %ls", path);
        }
        // A null reserved pointer at detach means FreeLibrary, not the end of the process.
        else if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        {
            StandIn::Journal(L"Scribo Unloaded");
        }
        return TRUE;
    }

} // extern "C"
