#include "FrameworkTeardown.h"

namespace RevuvIrez
{

// The framework teardown comes with the framework subsystem; until then the run has its place for it.
void TeardownFramework() noexcept {}

} // namespace RevuvIrez
