// util/Check.h as a build to ship includes it.
#undef REVUVIREZ_DCHECK_IS_ON
#define REVUVIREZ_DCHECK_IS_ON 0
#include "util/Check.h"

namespace RevuvIrez
{

int CallsOfACheckThatIsOff()
{
    int calls = 0;
    REVUVIREZ_DCHECK(++calls == 100);
    return calls;
}

} // namespace RevuvIrez
