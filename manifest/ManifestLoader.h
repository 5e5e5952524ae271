// Reads one encrypted integrity manifest into the trust table.
#pragma once

#include "FileTrustTable.h"

namespace RevuvIrez
{

// Loads directory + fileName (the file name begins with a backslash), checks its tag against
// expectedTag (ASCII letters without regard to case) and inserts its records into table.
// 0: read to its end; -1: not readable, not decryptable or wrong tag (table unchanged);
// -2: the body ended early (the complete records before that point were inserted).
int LoadManifest(const wchar_t* directory, const wchar_t* fileName, const wchar_t* expectedTag,
                 FileTrustTable& table) noexcept;

} // namespace RevuvIrez
