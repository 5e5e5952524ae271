#include "SealCommands.h"

#include "ConsoleText.h"
#include "HexText.h"
#include "SealRandom.h"

#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h" // HallManifestName, HallManifestTag
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "util/BoundedText.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <set>

namespace RevuvIrez
{

namespace
{
std::wstring ErrorText(DWORD error)
{
    return L"error " + std::to_wstring(error);
}

[[nodiscard]] bool IsMissing(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The record path for a PATH argument: forward slashes become backslashes, nothing else changes.
// Empty when the path cannot name a file below the root the way the host looks files up (absolute,
// empty, or with an empty, "." or ".." part, which the host's lookup key never holds).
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

// Writes the bytes to a file beside path and moves it over path, so a failure never leaves a
// half-written manifest or destroys the one that was there.
[[nodiscard]] bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD& error)
{
    const std::wstring partial = path + L".partial";
    {
        UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, /* dwShareMode */ 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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
    }
    if (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        error = GetLastError();
        (void)DeleteFileW(partial.c_str()); // as above: the move's error is the one reported
        return false;
    }
    return true;
}

// Collects the records of a body in file order.
class RecordList final : public IManifestRecordSink
{
public:
    void OnRecord(const ManifestRecord& record) override { Records.push_back(record); }
    std::vector<ManifestRecord> Records;
};

// Reads and decrypts a manifest, reporting why it cannot be. SealExitSuccess or SealExitUnusable.
[[nodiscard]] int OpenManifest(const std::wstring& path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body,
                               int32_t& length)
{
    const int read = ReadManifestFile(path.c_str(), key, body, length);
    if (read == 0)
    {
        PrintError(L"cannot read " + path + L" (" + ErrorText(GetLastError()) + L")");
        return SealExitUnusable;
    }
    if (read < 0)
    {
        PrintError(L"cannot decrypt " + path + L": not a manifest, damaged, or sealed under another key");
        return SealExitUnusable;
    }
    return SealExitSuccess;
}

void ReportEarlyEnd(const std::wstring& path, const ManifestHead& head)
{
    if (!head.VersionRead)
        PrintError(path + L" ends before its version");
    else if (!head.CountRead)
        PrintError(path + L" ends before its record count");
    else
        PrintError(path + L" ends early: " + std::to_wstring(head.RecordsRead) + L" of " +
                   std::to_wstring(head.Count) + L" records read");
}
} // namespace

int RunCreate(const SealArguments& arguments)
{
    const std::wstring& root = *arguments.Dir;
    const std::wstring out = arguments.Out ? *arguments.Out : root + HallManifestName;

    std::vector<ManifestRecord> records;
    std::set<std::wstring> keys;
    for (const std::wstring& argument : arguments.Paths)
    {
        ManifestRecord record;
        record.Path = RecordPath(argument);
        if (record.Path.empty())
        {
            PrintError(L"\"" + argument + L"\" is not a path of a file below the --dir folder");
            return SealExitUnusable;
        }
        if (record.Path.size() > MaxManifestTextUnits)
        {
            PrintError(L"\"" + argument + L"\" is too long for a manifest");
            return SealExitUnusable;
        }
        if (!keys.insert(MakeTrustKey(L"", record.Path)).second)
        {
            PrintError(L"\"" + argument + L"\" is given twice (the host would only use its first record)");
            return SealExitUnusable;
        }
        const std::wstring file = root + L"\\" + record.Path;
        FileTrustRecord measured;
        if (!MeasureFileTrust(file.c_str(), measured))
        {
            PrintError(L"cannot analyse " + file +
                       (IsMissing(file) ? L": no such file" : L": not a readable PE file") +
                       L"; nothing was written");
            return SealExitFailed;
        }
        record.EntryPoint = measured.ExpectedEntryPoint;
        std::copy(measured.ExpectedDigest, measured.ExpectedDigest + 16, record.Digest);
        records.push_back(record);
    }

    std::vector<uint8_t> body;
    if (!BuildManifestBody(*arguments.Tag, ManifestVersion, records, body))
    {
        PrintError(L"the tag is too long for a manifest");
        return SealExitUnusable;
    }
    SealNoise noise;
    std::vector<uint8_t> stream;
    if (arguments.Deterministic
            ? !DeriveSealNoise(arguments.Key, body.data(), static_cast<int32_t>(body.size()), noise)
            : !MakeSealNoise(noise))
    {
        PrintError(arguments.Deterministic ? L"no digest from the system; nothing was written"
                                           : L"no random bytes from the system; nothing was written");
        return SealExitFailed;
    }
    if (!EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), arguments.Key, noise, stream))
    {
        PrintError(L"the manifest would be too large; nothing was written");
        return SealExitFailed;
    }
    DWORD error = 0;
    if (!WriteWholeFile(out, stream, error))
    {
        PrintError(L"cannot write " + out + L" (" + ErrorText(error) + L")");
        return SealExitFailed;
    }
    PrintLine(L"sealed " + std::to_wstring(records.size()) + L" files into " + out);
    return SealExitSuccess;
}

int RunDump(const SealArguments& arguments)
{
    const std::wstring& path = *arguments.File;
    std::unique_ptr<uint8_t[]> body;
    int32_t length = 0;
    if (const int opened = OpenManifest(path, arguments.Key, body, length); opened != SealExitSuccess)
        return opened;

    RecordList list;
    ManifestHead head;
    const int result = ReadManifestBody(body.get(), length, /* expectedTag */ nullptr, head, list);
    PrintLine(L"tag: " + head.Tag);
    if (head.VersionRead)
        PrintLine(L"version: " + std::to_wstring(head.Version));
    if (head.CountRead)
        PrintLine(L"count: " + std::to_wstring(head.Count));
    for (const ManifestRecord& record : list.Records)
    {
        const uint8_t entry[4] = {
            static_cast<uint8_t>(record.EntryPoint >> 24), static_cast<uint8_t>(record.EntryPoint >> 16),
            static_cast<uint8_t>(record.EntryPoint >> 8), static_cast<uint8_t>(record.EntryPoint)};
        PrintLine(FormatHex(entry, 4) + L" " + FormatHex(record.Digest, 16) + L" " + record.Path);
    }
    if (result != 0)
    {
        ReportEarlyEnd(path, head);
        return SealExitFailed;
    }
    return SealExitSuccess;
}

int RunVerify(const SealArguments& arguments)
{
    const std::wstring& root = *arguments.Dir;
    const std::wstring path = arguments.File ? *arguments.File : root + HallManifestName;
    const std::wstring tag = arguments.Tag ? *arguments.Tag : HallManifestTag;
    std::unique_ptr<uint8_t[]> body;
    int32_t length = 0;
    if (const int opened = OpenManifest(path, arguments.Key, body, length); opened != SealExitSuccess)
        return opened;

    RecordList list;
    ManifestHead head;
    const int result = ReadManifestBody(body.get(), length, tag.c_str(), head, list);
    if (result == -1)
    {
        PrintError(path + L" has the tag \"" + head.Tag + L"\", not \"" + tag + L"\"");
        return SealExitUnusable;
    }

    int exitCode = SealExitSuccess;
    for (const ManifestRecord& record : list.Records)
    {
        // The host looks a file up and reads it under its lower-cased key, so the check does too.
        const std::wstring file = MakeTrustKey(root, record.Path);
        FileTrustRecord expected;
        expected.ExpectedEntryPoint = record.EntryPoint;
        std::copy(record.Digest, record.Digest + 16, expected.ExpectedDigest);
        const wchar_t* verdict = L"OK";
        if (IsMissing(file))
            verdict = L"MISSING";
        else
        {
            switch (MatchFileTrust(file.c_str(), expected))
            {
            case TrustMatch::Matched:
                break;
            case TrustMatch::Mismatched:
                verdict = L"MISMATCH";
                break;
            case TrustMatch::AnalyzeFailed:
                verdict = L"ANALYZE-FAILED";
                break;
            }
        }
        if (std::wstring(verdict) != L"OK")
            exitCode = SealExitFailed;
        PrintLine(std::wstring(verdict) + L" " + record.Path);
    }
    if (result != 0)
    {
        ReportEarlyEnd(path, head);
        return SealExitFailed;
    }
    if (head.Version != ManifestVersion)
        PrintError(path + L" is of version " + std::to_wstring(head.Version) + L", which lists no files");
    return exitCode;
}

} // namespace RevuvIrez
