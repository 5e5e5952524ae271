// The binary interface between the hall's host and its outside components: fabrik2.dll and the
// start-up component it makes, MorixFact.dll, the framework's participating modules, and Scribo.dll.
// Component makers build against this header; the host and the stand-in components share it.
//
// Exports are extern "C" with the default (cdecl) calling convention, exported under their bare names.
// Interfaces are tables of __stdcall operations in the order given here, with no virtual destructor:
// objects are never deleted through them.
#pragma once

// The start-up component made by the factory library.
struct IStartComponent
{
    // Non-zero when the component is ready; only then does the host call Run.
    virtual int __stdcall Init() = 0;
    // Runs the hall with the command line as the host received it; returns when the hall closes.
    virtual int __stdcall Run(const wchar_t* commandLine) = 0;
};

// The factory object of fabrik2.dll.
struct IFactory
{
    // Makes a component from moduleFile (a bare file name the factory resolves), or null.
    virtual IStartComponent* __stdcall CreateObject(int reserved, const wchar_t* moduleFile,
                                                    int componentId) = 0;
    // Takes back a component made by CreateObject.
    virtual void __stdcall ReleaseObject(IStartComponent* component, int reserved) = 0;
};

namespace Morix
{
// The framework's component factory, shut down by the host at the end of the run.
struct IMorixComponentFactory
{
    virtual void __stdcall Detach(int flag) = 0;
    virtual void __stdcall Attach(int flag) = 0;
    virtual void __stdcall FreeAll() = 0;
};
} // namespace Morix

// The root object that MorixFact.dll's CreateComponent returns.
struct IMorixRootFactory
{
    // The component factory for componentId, or null.
    virtual Morix::IMorixComponentFactory* __stdcall MakeComponent(unsigned int componentId,
                                                                   int reserved) = 0;
};

// Output numbers of the log object.
enum LogOutput : int
{
    LogOutputFile = 0,
    LogOutputDebugger = 1,
};

// Level numbers of the log object; a record passes an output when its level is at least the output's.
enum LogLevel : int
{
    LogLevelTrace = 10,
    LogLevelKeyTrace = 20,
    LogLevelWarning = 30,
    LogLevelError = 40,
    LogLevelNone = 50,
};

// The log object of Scribo.dll.
struct ILog
{
    // The id of a switch name (1 to 63 characters, no blanks); the same name always gives the same id.
    virtual int __stdcall GetSwitchId(const wchar_t* name) = 0;
    // Writes one record of a switch at a level to every open output whose levels let it pass.
    virtual int __stdcall WriteRecord(int switchId, int level, const wchar_t* text) = 0;
    // Flushes the open outputs.
    virtual int __stdcall Flush() = 0;
    // Sets the level of a switch on one output.
    virtual int __stdcall SetSwitchLevel(int output, int switchId, int level) = 0;
    // Sets the level of an output.
    virtual int __stdcall SetOutputLevel(int output, int level) = 0;
    // Opens (or reopens) the file output on path; an empty path leaves it closed.
    virtual int __stdcall OpenFileOutput(const wchar_t* path) = 0;
    // Opens the debugger output.
    virtual int __stdcall OpenDebuggerOutput() = 0;
    // Closes one output.
    virtual int __stdcall CloseOutput(int output) = 0;
};

// The start-up component: the number of the factory that GetFactory gives for it, and the module file
// and component id that the factory's CreateObject makes it from.
constexpr int StartFactoryNumber = 2;
constexpr wchar_t StartComponentModule[] = L"Kickoff.dll";
constexpr int StartComponentId = 188429;

// The framework component factory's id: CreateComponent's and MakeComponent's argument, and the
// section name of Morix.ini.
constexpr unsigned int ComponentFactoryId = 361;

// Signatures of the exports, as the host looks them up by name.
extern "C"
{
    // fabrik2.dll
    typedef IFactory* (*GetFactoryFn)(int factoryNumber);
    typedef void (*CreateFactorysFn)();
    typedef void (*ReleaseFactorysFn)();
    // MorixFact.dll
    typedef IMorixRootFactory* (*CreateComponentFn)(unsigned int componentId, int reserved);
    // Any module taking part in the framework teardown.
    typedef void (*MorixDllFreeMapFn)();
    typedef void (*MorixSetDllSafeFn)(int value);
    // Scribo.dll
    typedef int (*CreateLogObjectsFn)();
    typedef ILog* (*GetLogFn)();
    typedef int (*ReleaseLogObjectsFn)();
}
