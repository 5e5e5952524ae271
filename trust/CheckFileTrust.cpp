#include "CheckFileTrust.h"

namespace RevuvIrez
{

// Placeholder until the trust subsystem lands: every file passes.
int CheckFileTrust(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    return 1;
}

} // namespace RevuvIrez
