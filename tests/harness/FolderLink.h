// Links to folders made for a test: folders that are reparse points, which listings must not follow.
#pragma once

#include <string>

namespace TestHarness
{

// A symbolic link to a folder, removed (the link alone, never what it points at) when the object goes.
//
// Wine 8 shows a Unix symbolic link to a folder as a folder with FILE_ATTRIBUTE_REPARSE_POINT, as Windows
// shows a symbolic link or a junction, but its CreateSymbolicLinkW succeeds without making anything and
// nothing of Win32 removes such a link. Under Wine the link is therefore made and removed by the
// system's ln and rm, which a Wine process can start like a Windows program.
class FolderLink
{
public:
    // Makes link, which must not exist yet, point at the folder target; a failure fails the test.
    FolderLink(const std::wstring& link, const std::wstring& target);
    ~FolderLink();
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

    // Whether the link was made.
    [[nodiscard]] bool Made() const noexcept { return IsMade; }

private:
    std::wstring Link;
    std::string UnixLink; // under Wine: the link's Unix path, for rm
    bool IsMade = false;
};

// Whether path is a folder that is a reparse point, as GetFileAttributesW reports it.
[[nodiscard]] bool IsFolderLink(const std::wstring& path);

} // namespace TestHarness
