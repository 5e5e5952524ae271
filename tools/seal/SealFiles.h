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

// The names of one folder's files and folders as one listing gave them, for looking names up without
// asking the file system for each.
class FolderListing
{
public:
    // Lists dir; a folder that cannot be listed to its end gives an empty listing.
    explicit FolderListing(const std::wstring& dir);

    // The name on disk of the one entry whose name, or 8.3 short name, is name as the file system
    // compares names (without regard to case); empty when none is, or more than one (names that differ
    // only in case, on a file system that tells them apart): the file system's own look-up then decides.
    std::wstring Find(const std::wstring& name) const;

private:
    struct NoCaseLess
    {
        bool operator()(const std::wstring& left, const std::wstring& right) const noexcept;
    };
    struct Entry
    {
        std::wstring Name;
        bool Ambiguous; // two entries have this key
    };

    void Add(const std::wstring& key, const std::wstring& name);

    std::map<std::wstring, Entry, NoCaseLess> Names;
};

// ResolveRecordPath for many arguments below one root, with each folder resolved and listed once rather
// than every part of every path asked for: the record paths are those ResolveRecordPath gives.
class RecordPathResolver
{
public:
    explicit RecordPathResolver(const std::wstring& root);

    // ResolveRecordPath(root, argument, path, problem).
    [[nodiscard]] bool Resolve(const std::wstring& argument, std::wstring& path, std::wstring& problem);

private:
    // Parts below the root as a record path begins with them.
    struct Folder
    {
        std::wstring Path;    // the names on disk, and from the first missing part on the parts as given
        bool Missing = false; // whether a part of it does not exist
    };

    // The folder of a full path's parts below the root, as the full path spells them.
    const Folder& FolderOf(const std::wstring& relative);
    // The part name of folder, with its name on disk where it exists.
    Folder PartOf(const Folder& folder, const std::wstring& name);
    // The listing of dir, a full path.
    const FolderListing& ListingOf(const std::wstring& dir);

    std::wstring Root;
    std::wstring Base; // FullLongPath(Root)
    std::map<std::wstring, Folder> Folders;
    std::map<std::wstring, FolderListing> Listings;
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

// Reads and decrypts a manifest. false, with why in problem, when it cannot be.
[[nodiscard]] bool OpenManifest(const std::wstring& path, const uint8_t* key,
                                std::unique_ptr<uint8_t[]>& body, int32_t& length, std::wstring& problem);

// The message for a body that ended before its version, its count or a whole record.
std::wstring EarlyEndText(const std::wstring& path, const ManifestHead& head);

// One manifest ready to be written.
struct PendingManifest
{
    std::wstring Path;
    std::vector<uint8_t> Stream;
    std::vector<uint8_t> Body; // a manifest's body before it is encrypted; empty for a plain file
    size_t RecordCount = 0;    // of a manifest; of the policy file, its patterns
    bool Policy = false;       // the hall's policy file, written with the manifests
};

// Writes all manifests or none, as one set, with folder's lock held by the caller: each to path +
// ".partial" first, flushed, and a flushed copy of the file it replaces to path + ".previous"; then the
// journal of folder that names them (SealJournal.h), and only then each moved over its path. The journal
// saying that all are in place is the commit point: a run killed before it has every manifest put back
// by the next run or repair, one killed after it has them finished. When one cannot be moved in, those
// moved before it get back what they held (the previous file, or no file where there was none).
// Reports a failure on the standard error; true when all were written.
[[nodiscard]] bool WriteManifests(const std::wstring& folder, const std::vector<PendingManifest>& manifests);

} // namespace RevuvIrez
