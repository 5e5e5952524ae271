// The binding of the shared log library.
#pragma once

#include "FileMonitor.h"

#include <windows.h> // FILETIME

#include <memory>
#include <string>

namespace RevuvIrez
{

// The log library below the library base directory, and the name its module goes by once loaded.
constexpr wchar_t LogLibraryRelativePath[] = L"Common\\Scribo.dll";
constexpr wchar_t LogLibraryModuleName[] = L"Scribo.dll";
// The host's module identity: the caller tag of the library's trust check.
constexpr wchar_t LogModuleIdentity[] = L"CMain2";

// Binds Scribo.dll, applies the debug INI to its log object and keeps it applied while the hall runs.
// Everything runs on the main thread; the monitor reports there through its window.
class CLogDllHelper : public IFileMonitorEvent
{
public:
    // Binds nothing until SetupLogging.
    CLogDllHelper() noexcept = default;
    // Repeats the steps of UninitLog.
    ~CLogDllHelper();
    CLogDllHelper(const CLogDllHelper&) = delete;
    CLogDllHelper& operator=(const CLogDllHelper&) = delete;

    // The main run's set-up step: binds and configures the log library below the program directory,
    // then starts watching the debug INI's folder.
    void SetupLogging() noexcept;
    // Makes sure the log objects exist (loading the library when no log object can be had) and applies
    // the debug INI to the log object. Always 1.
    [[nodiscard]] int InitLog() noexcept;
    // Trust-checks and loads Common\Scribo.dll and has it create its log objects: 1 when
    // CreateLogObjects was called. Each load keeps its reference.
    [[nodiscard]] int LoadLogDll() noexcept;
    // Starts a new monitor on the debug INI's folder, with this object as the listener.
    [[nodiscard]] int StartConfigMonitor() noexcept;
    // Applies the debug INI again when its last-write time changed: 0 when it did not, else 1.
    [[nodiscard]] int OnFileChanged() noexcept override;
    // Stops the monitor, then has the library release its log objects and releases one reference on it.
    void UninitLog() noexcept;

private:
    std::wstring ModuleName;
    std::wstring LibraryBaseDir;
    std::wstring ConfigBaseDir;
    // The debug INI's last-write time when the configuration was last applied.
    FILETIME ConfigFileTime = {};
    std::shared_ptr<CFileMonitor> Monitor;
};

} // namespace RevuvIrez
