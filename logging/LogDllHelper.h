// The binding of the shared log library.
#pragma once

namespace RevuvIrez
{

// Binds Scribo.dll, applies the debug INI to its log object and keeps it applied while the hall runs.
class CLogDllHelper
{
public:
    CLogDllHelper() noexcept = default;
    ~CLogDllHelper();
    CLogDllHelper(const CLogDllHelper&) = delete;
    CLogDllHelper& operator=(const CLogDllHelper&) = delete;

    // The main run's set-up step: loads and configures the log library and starts the monitor.
    void SetupLogging() noexcept;
    // Stops the monitor and releases the log objects and the library.
    void UninitLog() noexcept;
};

} // namespace RevuvIrez
