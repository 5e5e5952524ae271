#include "PathHelpers.h"

#include "IgnoreResult.h"
#include "ModuleFileName.h"
#include "NoThrow.h"
#include "TextFormat.h"

#include <windows.h> // GetModuleHandleW

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <io.h> // _waccess

namespace RevuvIrez
{

namespace
{
// GetExeDir reads the executable's name into a buffer larger than MAX_PATH, as the split and join do.
constexpr int ExeNameCapacity = 1024;
// The split's drive ("C:" and the terminator) and directory buffers.
constexpr int SplitDriveCapacity = 3;
constexpr int SplitDirCapacity = 256;

struct ExeDirRecord
{
    std::wstring Text;
    bool Ready = false;
};

ExeDirRecord& ExeDir()
{
    static ExeDirRecord record;
    return record;
}
} // namespace

int JoinPath(const wchar_t* base, const wchar_t* relative, wchar_t* destination, int count) noexcept
{
    if (base == nullptr || relative == nullptr || destination == nullptr || count <= 0)
        return 0;
    const size_t baseLength = wcslen(base);
    // An empty base has no last character; it joins like a base without a trailing backslash, which
    // gives "\relative".
    if (baseLength > 0 && base[baseLength - 1] == L'\\')
        return SmartStringFormat(destination, count, 0, L"%ls%ls", base, relative);
    return SmartStringFormat(destination, count, 0, L"%ls\\%ls", base, relative);
}

const wchar_t* GetModuleDir() noexcept
{
    static wchar_t moduleDir[PathCapacity];
    // A name cut to 259 characters still gives its directory part; a missing one gives the empty text.
    IgnoreResult(ReadModuleDir(GetModuleHandleW(nullptr), moduleDir, PathCapacity));
    return moduleDir;
}

const std::wstring& GetExeDir() noexcept
{
    ExeDirRecord& record = ExeDir();
    if (record.Ready)
        return record.Text;

    HMODULE exe = GetModuleHandleW(nullptr);
    if (exe == nullptr)
        return record.Text;
    // A name cut to fit would give a wrong directory: the record stays not ready.
    wchar_t fullName[ExeNameCapacity] = {};
    if (!ReadModuleFileName(exe, fullName, ExeNameCapacity))
        return record.Text;

    wchar_t drive[SplitDriveCapacity] = {};
    wchar_t dir[SplitDirCapacity] = {};
    wchar_t joined[ExeNameCapacity] = {};
    // No memory for the text: the empty directory, and the record stays not ready.
    const bool made = NoThrow([&] {
        if (_wsplitpath_s(fullName, drive, SplitDriveCapacity, dir, SplitDirCapacity, nullptr, 0, nullptr,
                          0) == 0 &&
            _wmakepath_s(joined, ExeNameCapacity, drive, dir, nullptr, nullptr) == 0)
        {
            record.Text = joined;
        }
        else
        {
            // A directory of 256 characters or more does not fit the split's buffer; cut the name at
            // its last backslash instead, which gives the same text.
            std::wstring name(fullName);
            const size_t slash = name.rfind(L'\\');
            record.Text = slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
        }
        if (!record.Text.empty() && record.Text.back() == L'\\')
            record.Text.pop_back();
        record.Ready = true;
    });
    if (!made)
        record.Text.clear();
    return record.Text;
}

int MakeModulePath(const wchar_t* relative, wchar_t* destination, int count) noexcept
{
    if (destination == nullptr || count < 2)
        return 0;
    const wchar_t* moduleDir = GetModuleDir();
    // Cutting is the intended outcome, so the results (a count, or a report of the cut) are not
    // examined.
    if (relative != nullptr)
        IgnoreResult(_snwprintf_s(destination, static_cast<size_t>(count), _TRUNCATE, L"%ls\\%ls", moduleDir,
                                  relative));
    else
        IgnoreResult(wcsncpy_s(destination, static_cast<size_t>(count), moduleDir, _TRUNCATE));
    return 1;
}

int ResolvePath(const wchar_t* path, wchar_t* destination, int count) noexcept
{
    if (IsRelativePath(path))
        return MakeModulePath(path, destination, count);
    return SafeStringCopy(destination, count, path);
}

int PathExists(const wchar_t* path) noexcept
{
    // The result is not consulted: a path that cannot be resolved leaves the buffer empty, and no file
    // has the empty name.
    wchar_t resolved[PathCapacity] = {};
    IgnoreResult(ResolvePath(path, resolved, PathCapacity));
    return _waccess(resolved, 0) == 0 ? 1 : 0;
}

int GetParentDir(const wchar_t* path, wchar_t* destination, int count) noexcept
{
    wchar_t resolved[PathCapacity] = {};
    if (!ResolvePath(path, resolved, PathCapacity))
        return 0;
    const wchar_t* backslash = wcsrchr(resolved, L'\\');
    const wchar_t* slash = wcsrchr(resolved, L'/');
    const wchar_t* separator = backslash > slash ? backslash : slash;
    if (separator == nullptr)
        return 0;
    return CopyPrefix(destination, count, resolved, static_cast<int>(separator - resolved));
}

} // namespace RevuvIrez
