// Invariant checks: a condition that an algorithm relies on, stated where it relies on it.
//
// On where REVUVIREZ_DCHECK_IS_ON is 1: every build with tests (the build option REVUVIREZ_DCHECK follows
// REVUVIREZ_BUILD_TESTS) and the native fuzz build. There a check that fails names itself on the
// debugger output and on standard error, and ends the program at once. Off in what ships: the condition
// is still compiled, so a check cannot rot, but it is never evaluated, so it may cost what it needs to.
#pragma once

#ifndef REVUVIREZ_DCHECK_IS_ON
#define REVUVIREZ_DCHECK_IS_ON 0
#endif

namespace RevuvIrez
{

// Reports that the check of condition at file:line failed, and ends the program.
[[noreturn]] void DcheckFailed(const char* condition, const char* file, int line) noexcept;

} // namespace RevuvIrez

#if REVUVIREZ_DCHECK_IS_ON
// Stops the program, naming cond, when cond is false.
#define REVUVIREZ_DCHECK(cond)                                                                               \
    ((cond) ? static_cast<void>(0) : ::RevuvIrez::DcheckFailed(#cond, __FILE__, __LINE__))
#else
// Compiles cond without evaluating it.
#define REVUVIREZ_DCHECK(cond) (true ? static_cast<void>(0) : static_cast<void>(cond))
#endif
