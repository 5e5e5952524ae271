#include "SealFiles.h"

#include "ConsoleText.h"

#include "manifest/ManifestLoader.h"
#include "util/BoundedText.h" // IsRelativePath
#include "util/UniqueHandle.h"

#include <windows.h>

namespace RevuvIrez
{

namespace
{
std::wstring ErrorText(DWORD error)
{
    return L"error " + std::to_wstring(error);
}

constexpr wchar_t PartialSuffix[] = L".partial";

// Writes bytes to path + ".partial". The write's error is kept in error.
[[nodiscard]] bool WritePartial(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD& error)
{
    const std::wstring partial = path + PartialSuffix;
    UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, /* dwShareMode */ 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        error = GetLastError();
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get()))
    {
        error = GetLastError();
        file.reset();
        // The write's error is the one reported; a partial file left behind is replaced next time.
        (void)DeleteFileW(partial.c_str());
        return false;
    }
    return true;
}

void RemovePartials(const std::vector<PendingManifest>& manifests, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        (void)DeleteFileW((manifests[i].Path + PartialSuffix).c_str()); // the first error is the one reported
}
} // namespace

std::wstring RecordPath(const std::wstring& argument)
{
    std::wstring path = argument;
    for (wchar_t& unit : path)
    {
        if (unit == L'/')
            unit = L'\\';
    }
    if (path.empty() || !IsRelativePath(path.c_str()))
        return std::wstring();
    size_t start = 0;
    for (;;)
    {
        const size_t end = path.find(L'\\', start);
        const std::wstring part =
            path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L"..")
            return std::wstring();
        if (end == std::wstring::npos)
            return path;
        start = end + 1;
    }
}

std::wstring FileProblem(const std::wstring& path)
{
    // Opened as the host's analyzer opens it: letting others read, nothing more.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return L"not a readable PE file";
    const DWORD error = GetLastError();
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return L"no such file";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"held open by another process that lets no one read it, or is writing it (" +
               ErrorText(error) + L")";
    case ERROR_ACCESS_DENIED:
        return L"access denied (" + ErrorText(error) + L")";
    default:
        return L"cannot be opened (" + ErrorText(error) + L")";
    }
}

bool IsMissing(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsZeroDigest(const uint8_t digest[16]) noexcept
{
    for (int i = 0; i < 16; ++i)
    {
        if (digest[i] != 0)
            return false;
    }
    return true;
}

bool IsEmptyCodeDigest(const uint8_t digest[16]) noexcept
{
    // MD5 of empty input (RFC 1321, appendix A.5).
    static constexpr uint8_t EmptyInputMd5[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                                  0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    for (int i = 0; i < 16; ++i)
    {
        if (digest[i] != EmptyInputMd5[i])
            return false;
    }
    return true;
}

int OpenManifest(const std::wstring& path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body, int32_t& length)
{
    const ManifestFileRead read = ReadManifestFile(path.c_str(), key, body, length);
    if (read == ManifestFileRead::CannotRead)
    {
        PrintError(L"cannot read " + path + L" (" + ErrorText(GetLastError()) + L")");
        return 0;
    }
    if (read == ManifestFileRead::CannotDecrypt)
    {
        PrintError(L"cannot decrypt " + path + L": not a manifest, damaged, or sealed under another key");
        return 0;
    }
    return 1;
}

std::wstring EarlyEndText(const std::wstring& path, const ManifestHead& head)
{
    if (!head.VersionRead)
        return path + L" ends before its version";
    if (!head.CountRead)
        return path + L" ends before its record count";
    return path + L" ends early: " + std::to_wstring(head.RecordsRead) + L" of " + std::to_wstring(head.Count) +
           L" records read";
}

bool WriteManifests(const std::vector<PendingManifest>& manifests)
{
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        DWORD error = 0;
        if (!WritePartial(manifests[i].Path, manifests[i].Stream, error))
        {
            RemovePartials(manifests, 0, i);
            PrintError(L"cannot write " + manifests[i].Path + PartialSuffix + L" (" + ErrorText(error) +
                       L"); nothing was written");
            return false;
        }
    }
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        const std::wstring partial = manifests[i].Path + PartialSuffix;
        if (!MoveFileExW(partial.c_str(), manifests[i].Path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        {
            const DWORD error = GetLastError();
            RemovePartials(manifests, i, manifests.size());
            std::wstring written;
            for (size_t j = 0; j < i; ++j)
                written += L" " + manifests[j].Path;
            PrintError(L"cannot replace " + manifests[i].Path + L" (" + ErrorText(error) + L"); it and the " +
                       L"manifests after it keep what they held" +
                       (written.empty() ? std::wstring() : L", while these were written:" + written));
            return false;
        }
        PrintLine(L"sealed " + std::to_wstring(manifests[i].RecordCount) + L" files into " + manifests[i].Path);
    }
    return true;
}

} // namespace RevuvIrez
