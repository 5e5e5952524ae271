#include "SealKey.h"

#include "ConsoleText.h" // SystemErrorText
#include "HexText.h"     // ParseHexKey
#include "SealChecks.h"  // IsBuildableKey

#include "manifest/FileBytes.h"
#include "manifest/ManifestKey.h"

#include <windows.h>

#include <cstring> // std::memcpy

namespace RevuvIrez
{

namespace
{
// A key file holds one short line; anything this large is some other file named by mistake.
constexpr size_t MaxKeyFileSize = 64 * 1024;

// The text of the environment variable KeyVariable; empty when it is not set.
std::wstring KeyVariableText()
{
    const DWORD length = GetEnvironmentVariableW(KeyVariable, nullptr, 0);
    if (length == 0)
        return std::wstring();
    std::wstring text(length, L'\0');
    const DWORD copied = GetEnvironmentVariableW(KeyVariable, &text[0], length);
    text.resize(copied < length ? copied : 0);
    return text;
}

// Reads the key file at path into text. false, with why in problem.
[[nodiscard]] bool ReadKeyFile(const std::wstring& path, std::wstring& text, std::wstring& problem)
{
    FileBytes file;
    if (!ReadFileBytes(path.c_str(), file) || file.Delivered != file.Size)
    {
        problem = L"--key-file " + path + L" cannot be read: " + SystemErrorText(GetLastError());
        return false;
    }
    if (file.Size > MaxKeyFileSize)
    {
        problem = L"--key-file " + path + L" is larger than 64 KiB: no key file";
        return false;
    }
    text = KeyFileText(std::string(reinterpret_cast<const char*>(file.Bytes.get()), file.Size));
    return true;
}
} // namespace

std::wstring KeyFileText(const std::string& bytes)
{
    const size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end;
    while (end > start && (bytes[end - 1] == '\r' || bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
        --end;
    std::wstring text;
    for (size_t i = start; i < end; ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return text;
}

bool TakeKey(const std::optional<std::wstring>& given, const std::optional<std::wstring>& file,
             uint8_t key[16], std::wstring& problem)
{
    std::wstring text;
    std::wstring source;
    if (given)
    {
        text = *given;
        source = L"--key";
    }
    else if (file)
    {
        if (!ReadKeyFile(*file, text, problem))
            return false;
        source = L"the first line of --key-file " + *file;
    }
    else
    {
        text = KeyVariableText();
        source = std::wstring(L"the environment variable ") + KeyVariable;
    }
    if (text.empty() && !given && !file)
    {
        std::memcpy(key, ManifestKey, 16);
        return true;
    }
    uint8_t parsed[16] = {};
    if (!ParseHexKey(text, parsed))
    {
        // The text may be a real key with a digit mistyped: it is never repeated.
        problem = source + L" is not 32 hexadecimal digits (16 bytes); the value is not shown";
        return false;
    }
    if (!IsBuildableKey(parsed, problem))
    {
        problem = source + L": " + problem + L"; no host could read what it seals";
        return false;
    }
    std::memcpy(key, parsed, 16);
    return true;
}

} // namespace RevuvIrez
