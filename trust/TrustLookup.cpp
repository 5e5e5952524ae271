#include "TrustLookup.h"

#include "util/BoundedText.h" // PathCapacity
#include "util/IgnoreResult.h"
#include "util/Timeline.h"

#include <windows.h> // GetLongPathNameW

namespace RevuvIrez
{

TrustLookup TrustLookupOf(const wchar_t* path)
{
    // The result is not examined: a failure (a missing file, a long form that does not fit) leaves the
    // zeroed buffer empty.
    REVUVIREZ_TIMELINE_SCOPE(LongPaths); // the first lookup is the first check's
    wchar_t longPath[PathCapacity] = {};
    IgnoreResult(GetLongPathNameW(path, longPath, PathCapacity));
    longPath[PathCapacity - 1] = L'\0';
    return {longPath};
}

} // namespace RevuvIrez
