#include "HallLayout.h"

#include "framework/ComponentLibraryPath.h"
#include "logging/LogDllHelper.h"   // LogLibraryRelativePath
#include "manifest/HallDiscovery.h" // LoadGameDirTable
#include "trust/TrustLookupKey.h"
#include "trust/TrustSettings.h"
#include "util/PathHelpers.h" // PathCapacity
#include "util/TextPass.h"    // LowerAsciiLetters

#include <windows.h>

#include <set>

namespace RevuvIrez
{

std::wstring FullLongPath(const std::wstring& path)
{
    std::wstring full(PathCapacity, L'\0');
    for (;;)
    {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0)
        {
            full = path;
            break;
        }
        if (length < full.size())
        {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    std::wstring longForm(full.size() + 1, L'\0');
    for (;;)
    {
        const DWORD length =
            GetLongPathNameW(full.c_str(), &longForm[0], static_cast<DWORD>(longForm.size()));
        if (length == 0)
            break; // a folder that does not exist (yet) keeps its full form
        if (length < longForm.size())
        {
            longForm.resize(length);
            full = longForm;
            break;
        }
        longForm.resize(length);
    }
    if (full.size() > 2 && full.back() == L'\\')
        full.pop_back();
    return full;
}

bool SamePath(const std::wstring& left, const std::wstring& right) noexcept
{
    return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), /* bIgnoreCase */ TRUE) == CSTR_EQUAL;
}

bool IsBelow(const std::wstring& path, const std::wstring& folder) noexcept
{
    if (path.size() < folder.size())
        return false;
    if (CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                             static_cast<int>(folder.size()), /* bIgnoreCase */ TRUE) != CSTR_EQUAL)
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

namespace
{
HostLibrary FindHostLibrary(const std::wstring& file)
{
    HostLibrary library;
    library.File = file;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    library.Exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (library.Exists)
        library.Key = HostLookupKey(file);
    return library;
}

// The host's two checked libraries below the executable's folder root, the hall's root.
std::vector<HostLibrary> FindHostLibraries(const std::wstring& root)
{
    std::vector<HostLibrary> libraries;
    libraries.push_back(FindHostLibrary(root + L"\\" + LogLibraryRelativePath));
    // The locator's own rules: the redirect chain from Morix.ini, its "DLL" value, ".dll" where
    // LoadLibraryW adds it. Where they give no file, the host loads no framework library.
    const std::wstring start = root + L"\\" + ComponentConfigFile;
    wchar_t configFile[PathCapacity] = {};
    wchar_t libraryPath[PathCapacity] = {};
    if (start.size() < PathCapacity && ResolveConfigFile(start.c_str(), configFile, PathCapacity) &&
        ResolveLibraryPath(configFile, libraryPath) && MakeLoadedLibraryPath(libraryPath))
        libraries.push_back(FindHostLibrary(libraryPath));
    return libraries;
}
} // namespace

std::wstring HostLookupKey(const std::wstring& path)
{
    // As the trust check takes it: a long form that does not fit, or none, leaves the path empty.
    wchar_t longPath[PathCapacity] = {};
    (void)GetLongPathNameW(path.c_str(), longPath, PathCapacity);
    longPath[PathCapacity - 1] = L'\0';
    return longPath[0] == L'\0' ? std::wstring() : NormalizeTrustLookupKey(longPath);
}

HallLayout ReadHallLayout(const std::wstring& root)
{
    HallLayout layout;
    layout.Root = FullLongPath(root);

    GameDirTable table;
    LoadGameDirTable(layout.Root, table);
    for (const auto& entry : table)
        layout.GameDirs.push_back(FullLongPath(entry.second));

    const std::wstring settings = layout.Root + AuxIniName;
    const std::wstring debugSettings = layout.Root + DebugIniName;
    // As the trust check reads them: the debug INI's switch counts only while Disable is 0.
    const UINT disable = GetPrivateProfileIntW(AuxIniSection, DisableKey, 0, settings.c_str());
    layout.CheckSwitchedOff =
        disable == 1 || (disable == 0 && GetPrivateProfileIntW(DebugIniSection, DisableSignCheckKey, 0,
                                                               debugSettings.c_str()) == 1);
    if (layout.CheckSwitchedOff)
        layout.SwitchedOffBy = disable == 1 ? settings : debugSettings;
    layout.HostLibraries = FindHostLibraries(layout.Root);

    // As the trust check's game pass reads them: a count, then one name per key into 260 characters.
    const int count =
        static_cast<int>(GetPrivateProfileIntW(AuxIniSection, GameCountKey, 0, settings.c_str()));
    std::set<std::wstring> seen;
    for (int i = 0; i < count; ++i)
    {
        const std::wstring key = GameKey(i);
        wchar_t name[PathCapacity] = {};
        (void)GetPrivateProfileStringW(AuxIniSection, key.c_str(), L"", name, PathCapacity, settings.c_str());
        if (name[0] == L'\0' || !seen.insert(LowerAsciiLetters(name)).second)
            continue; // an empty name names no game; a name given again loads the same manifest again
        CheckedGame game;
        game.Name = name;
        const auto found = table.find(LowerAsciiLetters(name));
        if (found != table.end())
        {
            game.Dir = found->second;
            game.FullDir = FullLongPath(game.Dir);
            game.Exists = GetFileAttributesW(game.Dir.c_str()) != INVALID_FILE_ATTRIBUTES;
        }
        layout.Games.push_back(game);
    }
    return layout;
}

} // namespace RevuvIrez
