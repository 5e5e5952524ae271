#include "PathList.h"

#include "ConsoleText.h"

#include "util/TextLines.h"
#include "util/UniqueHandle.h"
#include "util/Utf8Conversion.h"

#include <windows.h>

namespace RevuvIrez
{

namespace
{
[[nodiscard]] bool DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian, std::wstring& text)
{
    if ((bytes.size() - start) % 2 != 0)
        return false;
    text.clear();
    for (size_t i = start; i < bytes.size(); i += 2)
    {
        const unsigned first = static_cast<unsigned char>(bytes[i]);
        const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return true;
}
} // namespace

bool DecodePathList(const std::string& bytes, std::vector<std::wstring>& paths, std::wstring& problem)
{
    std::wstring text;
    bool decoded = false;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        decoded = DecodeUtf16(bytes, 2, /* bigEndian */ false, text);
    else if (bytes.compare(0, 2, "\xFE\xFF") == 0)
        decoded = DecodeUtf16(bytes, 2, /* bigEndian */ true, text);
    else
        decoded = ToWide(std::string_view(bytes).substr(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0),
                         CP_UTF8, InvalidBytes::Refuse, text);
    if (!decoded)
    {
        problem = L"is neither UTF-8 nor UTF-16 with a byte-order mark";
        return false;
    }

    std::vector<std::wstring> lines;
    int lineNumber = 0;
    for (const std::wstring_view line : SplitLines(text, LineEndCr::Drop))
    {
        ++lineNumber;
        if (line.find(L'\0') != std::wstring_view::npos)
        {
            problem = L"has a NUL character in line " + std::to_wstring(lineNumber) +
                      L" (UTF-16 needs its byte-order mark)";
            return false;
        }
        if (!line.empty())
            lines.emplace_back(line);
    }
    paths.insert(paths.end(), lines.begin(), lines.end());
    return true;
}

bool ReadPathList(const std::wstring& path, std::vector<std::wstring>& paths, std::wstring& problem)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size))
    {
        problem = L"cannot be read: " + SystemErrorText(GetLastError());
        return false;
    }
    // A list of a million paths stays far below this; anything larger is not a path list.
    constexpr LONGLONG MaxListSize = 256LL * 1024 * 1024;
    if (size.QuadPart > MaxListSize)
    {
        problem = L"is larger than 256 MiB";
        return false;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
    {
        problem = L"cannot be read: " + SystemErrorText(GetLastError());
        return false;
    }
    return DecodePathList(bytes, paths, problem);
}

} // namespace RevuvIrez
