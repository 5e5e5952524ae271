// The modules' CodeView records in a minidump, which name each module's build to a debugger: the
// platform's writer under Wine leaves them out, and the crash writer adds them afterwards.
#pragma once

#include <windows.h> // HANDLE

namespace RevuvIrez
{

// Gives each module of the minidump in dump whose CodeView record is empty the record that its image
// holds in this process, appended at the end of the file, and returns how many it gave. A module that
// has a record already, or whose image holds none, is left as it is; a dump that cannot be read is left
// whole. dump is open for reading and writing. Allocates nothing and reads the images only through
// ReadOwnMemory, so that the writer may call it at a fault.
[[nodiscard]] int AddDumpCodeViewRecords(HANDLE dump) noexcept;

} // namespace RevuvIrez
