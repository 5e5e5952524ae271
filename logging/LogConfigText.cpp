#include "LogConfigText.h"

#include "abi/ComponentAbi.h" // LogLevel
#include "util/TextPass.h"    // LowerAscii

#include <cwchar>

namespace RevuvIrez
{

namespace
{
struct LevelWord
{
    const wchar_t* Word;
    int Level;
};
constexpr LevelWord LevelWords[] = {
    {L"trace", LogLevelTrace}, {L"keytrace", LogLevelKeyTrace}, {L"warning", LogLevelWarning},
    {L"error", LogLevelError}, {L"none", LogLevelNone},
};
} // namespace

int ParseLevel(const wchar_t* text) noexcept
{
    if (text == nullptr)
        return LogLevelNone;
    // Lower-cased as towlower does in the run time's default locale, the only one the host uses: there it
    // changes A-Z alone, and so does LowerAscii.
    for (const LevelWord& entry : LevelWords)
    {
        size_t i = 0;
        while (text[i] != L'\0' && entry.Word[i] != L'\0' && LowerAscii(text[i]) == entry.Word[i])
            ++i;
        if (text[i] == L'\0' && entry.Word[i] == L'\0')
            return entry.Level;
    }
    return LogLevelNone;
}

int ExtractSwitchName(const wchar_t* line, wchar_t* name) noexcept
{
    if (line == nullptr || name == nullptr)
        return 0;
    wmemset(name, L'\0', SwitchNameCapacity);
    const wchar_t* equals = wcschr(line, L'=');
    if (equals == nullptr)
        return 0;
    const size_t length = static_cast<size_t>(equals - line);
    if (length == 0 || length >= static_cast<size_t>(SwitchNameCapacity))
        return 0;
    wmemcpy(name, line, length);
    name[length] = L'\0';
    if (wcschr(name, L' ') != nullptr)
    {
        wmemset(name, L'\0', SwitchNameCapacity);
        return 0;
    }
    return 1;
}

} // namespace RevuvIrez
