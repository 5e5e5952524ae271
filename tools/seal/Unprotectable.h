// Files that no manifest record can protect, and why, as verify names those that create left out.
#pragma once

#include "manifest/FileTrustMatch.h" // FileMeasurement

#include <string>

namespace RevuvIrez
{

// Whether the host's analyzer finds no code section in the file at path, so that a record of it would
// match whatever the file became. reason then says why: a 64-bit PE32+ file, or a library without a
// code section (resource-only or forwarder). false for a file that can be protected or cannot be
// analysed at all. measured, when not null, is what MeasureFileTrust gives for the file, measured
// already; otherwise the file is measured here.
[[nodiscard]] bool IsUnprotectable(const std::wstring& path, const FileMeasurement* measured,
                                   std::wstring& reason);

} // namespace RevuvIrez
