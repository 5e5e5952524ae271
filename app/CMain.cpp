#include "CMain.h"

#include "crash/CrashReport.h"
#include "FactoryLibrary.h"
#include "LeftoverProcess.h"
#include "framework/FrameworkTeardown.h"
#include "util/GdiplusFunctions.h"
#include "util/IgnoreResult.h"

#include <objbase.h> // CoInitialize

#include <memory>

namespace RevuvIrez
{

int CMain::Run(HINSTANCE instance, const wchar_t* commandLine, int showCommand, int reserved)
{
    IgnoreResult(CoInitialize(nullptr)); // single-threaded apartment; a failure is not detected
    OutputDebugStringW(L"Morix Initialize!");

    LogHelper.SetupLogging();

    // Without GDI+ in the system folder it is simply not started; the components that draw find out.
    const GdiplusFunctions* const gdiplus = GdiplusLibrary();
    Gdiplus::GdiplusStartupInput gdiplusInput; // version 1, no debug callback, own thread, external codecs
    const bool gdiplusStarted =
        gdiplus != nullptr && gdiplus->Startup(&GdiplusToken, &gdiplusInput, nullptr) == Gdiplus::Ok;

    RunStartComponent(commandLine);

    TeardownFramework();

    CoUninitialize();
    // Only a start that succeeded is shut down: a failed one leaves no token to give back.
    if (gdiplusStarted)
        gdiplus->Shutdown(GdiplusToken);
    LogHelper.UninitLog();
    return 0;
}

void CMain::RunStartComponent(const wchar_t* commandLine) noexcept
{
    // The factory library lives on the heap for the component's lifetime and is gone before the
    // framework teardown.
    std::unique_ptr<FactoryLibrary> factoryLibrary(new (std::nothrow) FactoryLibrary());
    if (!factoryLibrary || factoryLibrary->GetFactory() == nullptr)
        return;

    IFactory* factory = factoryLibrary->GetFactory()(StartFactoryNumber);
    if (factory == nullptr)
        return;
    IStartComponent* component = factory->CreateObject(0, StartComponentModule, StartComponentId);
    if (component == nullptr)
        return;
    if (component->Init() != 0)
    {
        StopLeftoverProcess();
        // The host's own start-up ends here. The crash reporter binds dbghelp two seconds after this,
        // not now: the component's own start, which the hall's user waits for as well, would otherwise
        // contend with it for the loader lock.
        CrashReporterStartupDone();
        IgnoreResult(component->Run(commandLine)); // returns when the hall closes
    }
    factory->ReleaseObject(component, 0);
}

} // namespace RevuvIrez
