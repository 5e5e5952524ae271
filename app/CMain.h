// The host's main object and its run.
#pragma once

#include "logging/LogDllHelper.h"

#include <windows.h>

namespace RevuvIrez
{

// The main object's interface.
class IMain
{
public:
    // Runs the hall from process preparation to shutdown; always 0.
    virtual int Run(HINSTANCE instance, const wchar_t* commandLine, int showCommand, int reserved) = 0;
    // Main objects may be destroyed through this interface.
    virtual ~IMain() = default;
};

// Prepares the process, binds logging, runs the start-up component and shuts everything down in order.
class CMain final : public IMain
{
public:
    // Binds nothing yet: Run does all the work.
    CMain() noexcept = default;
    // The whole run of the hall; always 0.
    int Run(HINSTANCE instance, const wchar_t* commandLine, int showCommand, int reserved) override;

private:
    // Runs the start-up component with the command line, between its Init and its release.
    void RunStartComponent(const wchar_t* commandLine) noexcept;

    ULONG_PTR GdiplusToken = 0;
    CLogDllHelper LogHelper;
};

} // namespace RevuvIrez
