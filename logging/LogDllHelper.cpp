#include "LogDllHelper.h"

namespace RevuvIrez
{

// The log library binding comes with the logging subsystem; until then the run has its place for it.
CLogDllHelper::~CLogDllHelper() = default;

void CLogDllHelper::SetupLogging() noexcept {}

void CLogDllHelper::UninitLog() noexcept {}

} // namespace RevuvIrez
