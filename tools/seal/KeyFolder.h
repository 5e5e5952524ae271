// Opening many files under their lookup keys, as the host's analyzer opens each key with CreateFileW,
// with the folder part of the keys resolved once for all the files of a folder. Under Wine every part of
// a path whose case differs from the disk's (and a key is lower-cased) costs a read of the folder above
// it, for every file opened under that path; opened relative to its folder's handle, a file costs that
// read for its own name only.
#pragma once

#include "util/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace RevuvIrez
{

class KeyFolder
{
public:
    KeyFolder() = default;
    // Opens folder (the part of lookup keys before their last backslash) as CreateFileW resolves it; a
    // folder that cannot be opened so leaves every file to be opened under its whole key.
    explicit KeyFolder(const std::wstring& folder) noexcept;

    // Opens the file key (the folder, a backslash and a name) as CreateFileW(key, GENERIC_READ,
    // FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr) opens it: the same file,
    // the same access and sharing. An empty handle when that open cannot stand in for CreateFileW's, or
    // fails: the folder could not be opened, key lies below another folder, names a device or is longer
    // than CreateFileW takes. The caller then opens key itself, which also says why it cannot be opened.
    [[nodiscard]] UniqueHandle OpenFile(const std::wstring& key) const noexcept;

private:
    std::wstring Folder;
    UniqueHandle Handle;
};

} // namespace RevuvIrez
