// The paths of an @FILE argument: one a line, in UTF-8 (with or without a byte-order mark) or in UTF-16
// with one.
#pragma once

#include <string>
#include <vector>

namespace RevuvIrez
{

// Decodes the bytes of a path list and appends its lines to paths. A line ends at LF, a CR before it
// is dropped, and empty lines are skipped. UTF-16 (either byte order) needs its byte-order mark;
// anything else must be valid UTF-8. false, with the reason in problem, for bytes that are not such
// text or for a line holding a NUL character (paths is then unchanged).
[[nodiscard]] bool DecodePathList(const std::string& bytes, std::vector<std::wstring>& paths,
                                  std::wstring& problem);

// Reads the file at path and appends its lines as DecodePathList does. false, with the reason in
// problem, when the file cannot be read or decoded.
[[nodiscard]] bool ReadPathList(const std::wstring& path, std::vector<std::wstring>& paths,
                                std::wstring& problem);

} // namespace RevuvIrez
