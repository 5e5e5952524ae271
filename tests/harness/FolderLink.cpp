#include "FolderLink.h"

#include "Processes.h" // WaitUntil
#include "Utf8Text.h"
#include "util/ModuleExport.h"
#include "util/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace TestHarness
{

namespace
{

// Wine's kernel32 alone exports this: the Unix path of a Windows path, in memory of the process heap.
using UnixFileNameFn = char*(CDECL*)(const wchar_t*);

UnixFileNameFn WineUnixFileName()
{
    return RevuvIrez::GetModuleExport<UnixFileNameFn>(GetModuleHandleW(L"kernel32.dll"),
                                                      "wine_get_unix_file_name");
}

// The Unix path of an existing file or folder; empty when Wine does not know one.
std::string UnixPath(UnixFileNameFn unixFileName, const std::wstring& path)
{
    char* const unixPath = unixFileName(path.c_str());
    if (unixPath == nullptr)
        return std::string();
    const std::string text = unixPath;
    (void)HeapFree(GetProcessHeap(), 0, unixPath); // a cleanup: nothing could be done about a failure
    return text;
}

// Starts a Unix program (such as "/bin/ln") with arguments, each quoted; false when it cannot be
// started. Wine starts such a program without a process handle (it gives null), so callers wait for its
// effect.
bool StartUnixProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring commandLine = Widen(program);
    for (const std::string& argument : arguments)
        commandLine += L" \"" + Widen(argument) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const std::wstring path = L"Z:" + Widen(program);
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, /* bInheritHandles */ FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return false;
    const RevuvIrez::UniqueHandle processHandle(process.hProcess);
    const RevuvIrez::UniqueHandle threadHandle(process.hThread);
    return true;
}

} // namespace

FolderLink::FolderLink(const std::wstring& link, const std::wstring& target) : Link(link)
{
    const UnixFileNameFn unixFileName = WineUnixFileName();
    if (unixFileName == nullptr)
    {
        // Windows: an unprivileged symbolic link needs developer mode.
        constexpr DWORD AllowUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | AllowUnprivileged))
        {
            ADD_FAILURE() << "cannot link " << Narrow(link) << " to " << Narrow(target) << ": error "
                          << GetLastError();
            return;
        }
    }
    else
    {
        // The link's folder, which exists, and its name: the link itself is not there to be asked for.
        const size_t nameAt = link.rfind(L'\\') + 1;
        const std::string unixParent = UnixPath(unixFileName, link.substr(0, nameAt));
        const std::string unixTarget = UnixPath(unixFileName, target);
        if (!unixParent.empty())
            UnixLink = unixParent + (unixParent.back() == '/' ? "" : "/") + Narrow(link.substr(nameAt));
        if (unixTarget.empty() || UnixLink.empty() ||
            !StartUnixProgram("/bin/ln", {"-s", "--", unixTarget, UnixLink}))
        {
            ADD_FAILURE() << "cannot start ln for " << Narrow(link) << ": error " << GetLastError();
            return;
        }
    }
    IsMade = WaitUntil([this] { return IsFolderLink(Link); });
    EXPECT_TRUE(IsMade) << Narrow(link) << " never showed as a link to a folder";
}

FolderLink::~FolderLink()
{
    if (!IsMade)
        return;
    // On Windows a link to a folder goes as an empty folder would.
    if (RemoveDirectoryW(Link.c_str()))
        return;
    // rm without -r removes the link itself and never enters the folder it points at.
    if (UnixLink.empty() || !StartUnixProgram("/bin/rm", {"-f", "--", UnixLink}))
    {
        ADD_FAILURE() << "cannot remove the link " << Narrow(Link);
        return;
    }
    EXPECT_TRUE(WaitUntil([this] { return GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES; }))
        << "the link " << Narrow(Link) << " stayed";
}

bool IsFolderLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    constexpr DWORD LinkedFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & LinkedFolder) == LinkedFolder;
}

} // namespace TestHarness
