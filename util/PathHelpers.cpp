#include "PathHelpers.h"

#include "TextFormat.h"

#include <windows.h> // GetModuleFileNameW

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
        return SmartStringFormat(destination, count, 0, L"%s%s", base, relative);
    return SmartStringFormat(destination, count, 0, L"%s\\%s", base, relative);
}

const wchar_t* GetModuleDir() noexcept
{
    static wchar_t moduleDir[PathCapacity];
    moduleDir[0] = L'\0';
    const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), moduleDir, PathCapacity);
    if (length == 0 || length >= static_cast<DWORD>(PathCapacity))
        moduleDir[length == 0 ? 0 : PathCapacity - 1] = L'\0';
    if (wchar_t* lastSlash = wcsrchr(moduleDir, L'\\'))
        *lastSlash = L'\0';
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
    wchar_t fullName[ExeNameCapacity] = {};
    const DWORD length = GetModuleFileNameW(exe, fullName, ExeNameCapacity);
    if (length == 0 || length >= static_cast<DWORD>(ExeNameCapacity))
        return record.Text;

    wchar_t drive[3] = {};
    wchar_t dir[256] = {};
    wchar_t joined[ExeNameCapacity] = {};
    try
    {
        if (_wsplitpath_s(fullName, drive, 3, dir, 256, nullptr, 0, nullptr, 0) == 0 &&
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
    }
    catch (...)
    {
        record.Text.clear();
    }
    return record.Text;
}

int MakeModulePath(const wchar_t* relative, wchar_t* destination, int count) noexcept
{
    if (destination == nullptr || count < 2)
        return 0;
    const wchar_t* moduleDir = GetModuleDir();
    if (relative != nullptr)
        _snwprintf_s(destination, static_cast<size_t>(count), _TRUNCATE, L"%s\\%s", moduleDir, relative);
    else
        wcsncpy_s(destination, static_cast<size_t>(count), moduleDir, _TRUNCATE);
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
    wchar_t resolved[PathCapacity] = {};
    (void)ResolvePath(path, resolved, PathCapacity);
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
