// The integrity check run before the host loads one of its code libraries.
#pragma once

#include "TrustState.h"

namespace RevuvIrez
{

// The record of what the process's check did so far, which the crash report reads at a fault. Its
// address is good from the process's start: a plain object, made before any code runs.
[[nodiscard]] const TrustState& ProcessTrustState() noexcept;

// Verifies the library at path against the hall's integrity manifests. callerTag names the caller in
// the trust log and trace. 1 to go on; 0 when the user chose OK on the damaged-files prompt and the
// process was not ended. Callers load the library whatever it returns.
[[nodiscard]] int CheckFileTrust(const wchar_t* path, const wchar_t* callerTag) noexcept;

} // namespace RevuvIrez
