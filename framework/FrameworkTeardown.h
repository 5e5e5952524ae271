// The shutdown of the component framework across all loaded modules.
#pragma once

namespace RevuvIrez
{

// Shuts the component framework down once, after the factory library is unloaded.
void TeardownFramework() noexcept;

} // namespace RevuvIrez
