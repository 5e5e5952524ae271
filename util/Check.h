// Invariant checks: a condition that an algorithm relies on, stated where it relies on it. Enforced
// wherever NDEBUG is not defined (the native fuzz build, a debug build); in a release build the
// condition is not evaluated at all, so a check may cost what it needs to.
#pragma once

#include <cassert>

// Stops the program, naming cond, when cond is false, in a build that enforces asserts.
#define REVUVIREZ_DCHECK(cond) assert(cond)
