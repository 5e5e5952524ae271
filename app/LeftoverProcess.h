// Ends a download helper left running by an earlier session of the hall.
#pragma once

namespace RevuvIrez
{

// Executable name of the leftover process, compared without regard to case.
constexpr wchar_t LeftoverProcessName[] = L"RevuvIrezDl.exe";

// Terminates the first process of that name in the process list (in a process snapshot's order), unless
// it has ended already.
void StopLeftoverProcess() noexcept;

} // namespace RevuvIrez
