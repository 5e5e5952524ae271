#include "CheckFileTrust.h"

#include "FileTrustCheck.h"

namespace RevuvIrez
{

namespace
{
TrustState TheTrustState; // constant-initialised: no code runs to make it

// The process's one check, created by the first call with both arguments and destroyed at process exit.
// Its policy, which holds HallRootDir, is created before its table and destroyed after it, as the two
// containers always were. Creating it reads nothing: the first check asks for the executable's folder
// only once it has taken the long form of the path it was given.
FileTrustCheck& ProcessTrustCheck() noexcept
{
    static FileTrustCheck check(TheTrustState);
    return check;
}
} // namespace

const TrustState& ProcessTrustState() noexcept
{
    return TheTrustState;
}

int CheckFileTrust(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    if (path == nullptr || callerTag == nullptr)
        return 1;
    return ProcessTrustCheck().Check(path, callerTag);
}

} // namespace RevuvIrez
