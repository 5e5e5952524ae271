// What the tool's commands share about files: record paths, why a file cannot be read, the code
// section a record cannot protect, reading a manifest and writing manifests without leaving half of one.
#pragma once

#include "manifest/ManifestReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RevuvIrez
{

// The record path for a PATH argument below root, as the host will look the file up: every part that
// exists under the name the file system holds it by (so trailing blanks and dots, 8.3 short names,
// "." and "..", doubled separators and letters in another case, ASCII or not, all give the name on
// disk), and the parts below the last one that exists as Windows resolved them. false, with why in
// problem, for an argument that is absolute, empty, holds a character no file name holds, or resolves
// to root itself or outside it.
[[nodiscard]] bool ResolveRecordPath(const std::wstring& root, const std::wstring& argument,
                                     std::wstring& path, std::wstring& problem);

// ResolveRecordPath for many arguments below one root, with each folder's names on disk asked for once
// rather than once a path: the record paths are those ResolveRecordPath gives.
class RecordPathResolver
{
public:
    explicit RecordPathResolver(const std::wstring& root);

    // ResolveRecordPath(root, argument, path, problem).
    [[nodiscard]] bool Resolve(const std::wstring& argument, std::wstring& path, std::wstring& problem);

private:
    // A folder below the root as a record path begins with it.
    struct Folder
    {
        std::wstring Path;    // the names on disk, and from the first missing part on the parts as given
        bool Missing = false; // whether a part of it does not exist
    };

    // The folder of a full path's parts below the root, as the full path spells them.
    const Folder& FolderOf(const std::wstring& relative);

    std::wstring Root;
    std::wstring Base; // FullLongPath(Root)
    std::map<std::wstring, Folder> Folders;
};

// Why the file at path cannot be read the way the host's analyzer reads it: "no such file", held open
// by another process, access denied; or, when it can be opened, that it is no PE file the analyzer reads.
std::wstring FileProblem(const std::wstring& path);

// Whether the file or folder at path is missing.
[[nodiscard]] bool IsMissing(const std::wstring& path);

// The digest of empty input: what a record holds for a file in which the host's analyzer finds no code
// section. Such a record matches whatever the file becomes, so it protects nothing.
[[nodiscard]] bool IsEmptyCodeDigest(const uint8_t digest[16]) noexcept;

// Whether digest is sixteen zero bytes: what the analysis gives when the system could not digest (a true
// digest of all zeros is too unlikely to matter).
[[nodiscard]] bool IsZeroDigest(const uint8_t digest[16]) noexcept;

// The text an unprotectable file is named with.
constexpr wchar_t NoCodeSectionText[] =
    L"has no code section that the host's analyzer finds (a resource-only or forwarder library, or a 64-bit "
    L"PE32+ file, whose section table the analyzer looks for at the PE32 offset)";

// Reads and decrypts a manifest, reporting on the standard error why it cannot be. 1 on success.
[[nodiscard]] int OpenManifest(const std::wstring& path, const uint8_t* key, std::unique_ptr<uint8_t[]>& body,
                               int32_t& length);

// The message for a body that ended before its version, its count or a whole record.
std::wstring EarlyEndText(const std::wstring& path, const ManifestHead& head);

// One manifest ready to be written.
struct PendingManifest
{
    std::wstring Path;
    std::vector<uint8_t> Stream;
    size_t RecordCount = 0;
    std::wstring Written; // the line printed once it is in place; empty: "sealed N files into PATH"
};

// Writes all manifests or none: each to path + ".partial" first, then moves each over its path, keeping
// a copy of the file it replaces as path + ".previous" until all are in place. When a file cannot be
// written, none is moved; when one cannot be moved in, those moved before it get back what they held
// (the previous file, or no file where there was none). A failure never leaves a half-written manifest,
// and no partial file stays. Reports on the standard error; true when all were written.
[[nodiscard]] bool WriteManifests(const std::vector<PendingManifest>& manifests);

} // namespace RevuvIrez
