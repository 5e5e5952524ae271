// What the installed host shows and causes on a run that nothing disturbs, written out by hand: the
// host's own debugger lines at start-up and the stand-ins' journal of the framework teardown.
// Functions rather than objects, so that a test file's own objects may be made from them at start-up.
#pragma once

#include <string>
#include <vector>

namespace TestHarness
{

// The host's own debugger lines at the start of every run, in order: the entry's, the taskbar identity's
// (the tests' Wine reports Windows 7) and the run's first. The trust check's trace is off in the
// installed hall, and nothing else of the host speaks on a run without faults.
const std::vector<std::string>& HostStartLines();
// The framework teardown's debugger line when MorixFact.dll cannot be loaded.
const std::string& LoadMorixFactFailedLine();

// The teardown's journal up to the factory's attach: the root factory from CreateComponent(361, 0), the
// component factory it makes, and Attach(1).
const std::vector<std::wstring>& TeardownObtained();
// The teardown's journal between the two walks over the loaded modules: FreeAll and Detach(1).
const std::vector<std::wstring>& TeardownShutDown();
// The whole teardown's journal through a MorixFact.dll that loaded and is the only participating module:
// TeardownObtained, its MorixDllFreeMap, TeardownShutDown, its MorixSetDllSafe(0).
const std::vector<std::wstring>& MorixFactTeardown();

} // namespace TestHarness
