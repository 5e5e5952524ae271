#include "ComponentLibraryPath.h"

#include "LocatorText.h"
#include "util/BoundedText.h"
#include "util/IgnoreResult.h"

#include <windows.h>

#include <cwchar>

namespace RevuvIrez
{

namespace
{
// Raw INI values are read into 1,024 characters, so that a value too long for its destination is
// seen and refused instead of being cut by GetPrivateProfileStringW.
constexpr int RawValueCapacity = 1024;
// The section of the library: the decimal form of ComponentFactoryId.
constexpr wchar_t ComponentSection[] = L"361";
// "NotUseDefaultDllPath" is read into 10 characters; a longer text counts as not set.
constexpr int SwitchCapacity = 10;

// How a value read from an INI file comes into its destination.
enum class IniValue
{
    AsRead,  // as the INI service gives it
    Trimmed, // without its leading and trailing blanks and tabs
};

// Where a value lies: the settings file, its section and its key.
struct IniPlace
{
    const wchar_t* File;
    const wchar_t* Section;
    const wchar_t* Key;
};

// One value as the INI service reads it, with defaultValue (null for none) where the key is missing, put
// into destination in the given shape only when it fits capacity; otherwise 0 and an empty destination.
[[nodiscard]] int ReadIniValue(const IniPlace& place, const wchar_t* defaultValue, IniValue shape,
                               wchar_t* destination, int capacity) noexcept
{
    // The count is not needed: a value cut at 1,023 characters fails the copy below like any too long.
    wchar_t raw[RawValueCapacity] = {};
    IgnoreResult(GetPrivateProfileStringW(place.Section, place.Key,
                                          defaultValue != nullptr ? defaultValue : L"", raw, RawValueCapacity,
                                          place.File));
    if (shape == IniValue::Trimmed)
        return TrimComponentValue(raw, destination, capacity);
    wmemset(destination, L'\0', static_cast<size_t>(capacity));
    return CopyIfFits(destination, capacity, raw);
}

constexpr wchar_t LibraryExtension[] = L".dll";

// The file name of path: what follows its last backslash or slash.
const wchar_t* FileNameOf(const wchar_t* path) noexcept
{
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c)
    {
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    }
    return name;
}

} // namespace

int ReadComponentValue(const wchar_t* file, const wchar_t* defaultValue, const wchar_t* key,
                       wchar_t* destination, int capacity) noexcept
{
    if (destination == nullptr || capacity <= 0)
        return 0;
    return ReadIniValue({file, ComponentSection, key}, defaultValue, IniValue::Trimmed, destination,
                        capacity);
}

int ResolveConfigFile(const wchar_t* currentFile, wchar_t* destination, int capacity) noexcept
{
    if (destination == nullptr || capacity <= 0)
        return 0;
    wmemset(destination, L'\0', static_cast<size_t>(capacity));

    wchar_t current[PathCapacity] = {};
    if (!CopyIfFits(current, PathCapacity, currentFile))
        return 0;
    for (int followed = 0;; ++followed)
    {
        wchar_t target[PathCapacity];
        // A redirect too long to hold would name some other file once cut; the chain ends unresolved.
        if (!ReadIniValue({current, L"Redirect", L"Path"}, nullptr, IniValue::AsRead, target, PathCapacity))
            return 0;
        wchar_t next[PathCapacity];
        switch (DecideRedirect(current, target, next, PathCapacity))
        {
        case RedirectStep::Final:
            return CopyIfFits(destination, capacity, next);
        case RedirectStep::Follow:
            if (followed == MaxAbsoluteRedirects)
                return 0;
            wmemcpy(current, next, PathCapacity);
            break;
        case RedirectStep::Failed:
            return 0;
        }
    }
}

int ResolveLibraryPath(const wchar_t* configFile, wchar_t* destination) noexcept
{
    if (destination == nullptr)
        return 0;
    wmemset(destination, L'\0', PathCapacity);

    // A "DLL" value too long to hold is empty and so relative: the path then ends in a folder and the
    // load fails.
    wchar_t value[PathCapacity];
    IgnoreResult(ReadComponentValue(configFile, nullptr, L"DLL", value, PathCapacity));
    if (!IsRelativePath(value))
        return CopyIfFits(destination, PathCapacity, value);

    wchar_t notUseDefault[SwitchCapacity];
    IgnoreResult(
        ReadComponentValue(configFile, L"0", L"NotUseDefaultDllPath", notUseDefault, SwitchCapacity));
    if (notUseDefault[0] == L'1')
        return JoinWithFileDir(configFile, value, destination, PathCapacity);

    // Dropping a default folder too long to hold would move the library into another folder.
    wchar_t prefix[PathCapacity];
    if (!ReadIniValue({configFile, L"DefaultValue", L"DllPath"}, nullptr, IniValue::AsRead, prefix,
                      PathCapacity))
        return 0;
    wchar_t combination[PathCapacity];
    if (!PrefixDefaultPath(prefix, value, combination))
        return 0;
    if (!IsRelativePath(combination))
        return CopyIfFits(destination, PathCapacity, combination);
    return JoinWithFileDir(configFile, combination, destination, PathCapacity);
}

int MakeLoadedLibraryPath(wchar_t* path) noexcept
{
    const wchar_t* name = FileNameOf(path);
    if (*name == L'\0')
        return 0;
    if (wcschr(name, L'.') != nullptr)
        return 1;
    return AppendIfFits(path, PathCapacity, LibraryExtension);
}

} // namespace RevuvIrez
