#include "GameDirConfig.h"

#include "util/TextLines.h"
#include "util/TextPass.h"

namespace RevuvIrez
{

namespace
{
constexpr wchar_t ConfPathPrefix[] = L"ConfPath=";
constexpr size_t ConfPathPrefixLength = sizeof(ConfPathPrefix) / sizeof(wchar_t) - 1;
} // namespace

void AddGameDirLine(const std::wstring& line, const std::wstring& hallRoot, GameDirTable& table)
{
    if (line.compare(0, ConfPathPrefixLength, ConfPathPrefix) != 0)
        return;
    std::wstring value = ReplaceOnePass(line.substr(ConfPathPrefixLength), L"\\\\", L"\\");

    // The file's name goes, and with it a carriage return at the end of the line.
    const size_t fileSeparator = value.rfind(L'\\');
    if (fileSeparator == std::wstring::npos)
        return;
    value.erase(fileSeparator);

    std::wstring name;
    std::wstring dir;
    const bool relative = value.find(L":\\") == std::wstring::npos && (value.empty() || value[0] != L'\\');
    if (relative)
    {
        name = value;
        dir = hallRoot + L"\\" + value;
    }
    else
    {
        name = value.substr(value.rfind(L'\\') + 1);
        dir = value;
    }
    // A line such as "ConfPath=\c.ini" names no game; an empty name would match an empty "Game" key.
    if (name.empty())
        return;
    table.emplace(LowerAsciiLetters(name), dir); // a name present already keeps its first directory
}

void AddGameDirLines(const std::wstring& content, const std::wstring& hallRoot, GameDirTable& table)
{
    // A carriage return stays: AddGameDirLine cuts it off with the file's name.
    for (const std::wstring_view line : SplitLines(content, LineEndCr::Keep))
        AddGameDirLine(std::wstring(line), hallRoot, table);
}

} // namespace RevuvIrez
