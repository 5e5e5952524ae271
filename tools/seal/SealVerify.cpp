#include "SealCommands.h"

#include "ConsoleText.h"
#include "HallLayout.h"
#include "HallScan.h"
#include "HexText.h"
#include "KeyFolder.h"
#include "ScanMeasure.h"
#include "ParallelWork.h"
#include "JsonText.h"
#include "SealChecks.h"
#include "SealFiles.h"
#include "SealJournal.h"
#include "SealPolicy.h"
#include "ShownText.h"
#include "Unprotectable.h"

#include "manifest/FileTrustMatch.h"
#include "manifest/FileTrustTable.h"
#include "manifest/HallDiscovery.h" // HallManifestName, HallManifestTag, GameManifestName, FindHallRootWithKey
#include "manifest/ManifestReader.h"
#include "trust/TrustLookupKey.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h" // PathCapacity
#include "util/TextPass.h"    // LowerAsciiLetters
#include "util/TextJoin.h"

#include <algorithm>
#include <cwchar>   // std::wcschr
#include <iterator> // std::size
#include <map>
#include <set>

namespace RevuvIrez
{

namespace
{
// Collects the records of a body in file order.
class RecordList final : public IManifestRecordSink
{
public:
    void OnRecord(const ManifestRecord& record) override { Records.push_back(record); }
    std::vector<ManifestRecord> Records;
};

// What a verdict means for the exit code.
enum class Weight
{
    Fine,
    Warning,
    Failure,
};

// verify's verdicts on a file or on a game's manifest, in the order of VerifyStatuses.
enum class VerifyStatus
{
    Ok,
    Mismatch,
    Missing,
    AnalyzeFailed,
    Unprotected,
    Unreachable,
    Unlisted,
    Unprotectable,
    GameNotFound,
    GameFolderMissing,
    ManifestFailed,
    Empty,
    EnclosingHall,
    CheckSwitchedOff,
    Unfinished,
    Leftover,
};

// The one table of verdicts: the name verify prints for each and its weight.
constexpr struct
{
    VerifyStatus Status;
    const wchar_t* Name;
    Weight Counts;
} VerifyStatuses[] = {
    {VerifyStatus::Ok, L"OK", Weight::Fine},
    {VerifyStatus::Mismatch, L"MISMATCH", Weight::Failure},
    {VerifyStatus::Missing, L"MISSING", Weight::Failure},
    {VerifyStatus::AnalyzeFailed, L"ANALYZE-FAILED", Weight::Failure},
    {VerifyStatus::Unprotected, L"UNPROTECTED", Weight::Warning},
    // A record the host's lookup never reaches protects nothing, however well it matches.
    {VerifyStatus::Unreachable, L"UNREACHABLE", Weight::Warning},
    {VerifyStatus::Unlisted, L"UNLISTED", Weight::Warning},
    // Left out by create on purpose: no record could protect it, so there is nothing to check.
    {VerifyStatus::Unprotectable, L"UNPROTECTABLE", Weight::Fine},
    {VerifyStatus::GameNotFound, L"GAME-NOT-FOUND", Weight::Warning},
    {VerifyStatus::GameFolderMissing, L"GAME-FOLDER-MISSING", Weight::Warning},
    {VerifyStatus::ManifestFailed, L"MANIFEST-FAILED", Weight::Failure},
    {VerifyStatus::Empty, L"EMPTY", Weight::Warning},
    // The host walks up past a hall manifest it cannot load, and takes another hall's, silently.
    {VerifyStatus::EnclosingHall, L"ENCLOSING-HALL", Weight::Failure},
    {VerifyStatus::CheckSwitchedOff, L"CHECK-OFF", Weight::Warning},
    // A create that ended before it was done: the manifests may be half old and half new.
    {VerifyStatus::Unfinished, L"UNFINISHED", Weight::Failure},
    {VerifyStatus::Leftover, L"LEFTOVER", Weight::Failure},
};

// The table is looked up by a verdict's value, so its rows must be in the enumeration's order.
constexpr bool StatusTableInOrder()
{
    for (size_t i = 0; i < std::size(VerifyStatuses); ++i)
    {
        if (static_cast<size_t>(VerifyStatuses[i].Status) != i)
            return false;
    }
    return static_cast<size_t>(VerifyStatus::Leftover) + 1 == std::size(VerifyStatuses);
}
static_assert(StatusTableInOrder(), "one row of VerifyStatuses per VerifyStatus, in its order");

// The name of a weight, as JSON lines give it in "counts".
const wchar_t* WeightName(Weight weight) noexcept
{
    switch (weight)
    {
    case Weight::Fine:
        break;
    case Weight::Warning:
        return L"warning";
    case Weight::Failure:
        return L"failure";
    }
    return L"fine";
}

const wchar_t* StatusName(VerifyStatus status)
{
    return VerifyStatuses[static_cast<size_t>(status)].Name;
}

Weight WeightOf(VerifyStatus status)
{
    return VerifyStatuses[static_cast<size_t>(status)].Counts;
}

// The type of the JSON line about one file.
constexpr wchar_t FileLine[] = L"file";

// Prints verify's lines, as text or JSON, and counts them for the exit code.
class VerdictReport
{
public:
    VerdictReport(SealFormat format, bool prefixTag) : Format(format), PrefixTag(prefixTag) {}

    // The lookup keys of the libraries the host checks: their lines are marked, and one that no
    // manifest lists is a failure, since the host checks it and finds no record (a warning only when
    // allowed, as --allow-unsealed-host-library does).
    void MarkHostLibraries(const std::vector<HostLibrary>& libraries, bool unlistedAllowed)
    {
        for (const HostLibrary& library : libraries)
        {
            if (!library.Key.empty())
                HostKeys.insert(library.Key);
        }
        HostUnlisted = unlistedAllowed ? Weight::Warning : Weight::Failure;
    }

    // Whether a line of File has named the host library of this lookup key UNLISTED.
    [[nodiscard]] bool NamedUnlisted(const std::wstring& key) const
    {
        return UnlistedHostKeys.count(key) != 0;
    }

    // One line about one file. path is as its manifest stores it (or relative to the manifest's
    // folder), file the full path that was checked; detail says why, when there is more to say.
    void File(const std::wstring& tag, VerifyStatus status, const std::wstring& path,
              const std::wstring& file, const std::wstring& detail = std::wstring())
    {
        ++Files;
        const std::wstring key = NormalizeTrustLookupKey(file);
        const bool host = HostKeys.count(key) != 0;
        // Only an UNLISTED line says that the host finds no record: an UNREACHABLE record of the same
        // library is no record the host finds.
        if (host && status == VerifyStatus::Unlisted)
            UnlistedHostKeys.insert(key);
        Line({FileLine, tag, status, path, file, detail, host});
    }

    // The line that says the host's trust check is switched off by the settings file.
    void SwitchedOff(const std::wstring& tag, const std::wstring& file, const std::wstring& detail)
    {
        Line({L"check", tag, VerifyStatus::CheckSwitchedOff, std::wstring(), file, detail});
    }

    // One line about a manifest that cannot be used as the host would use it, or a game it cannot find.
    void Manifest(const std::wstring& tag, VerifyStatus status, const std::wstring& file,
                  const std::wstring& detail)
    {
        Line({L"manifest", tag, status, std::wstring(), file, detail});
    }

    // One line about the journal or a beside-file that an interrupted create left.
    void Leftover(VerifyStatus status, const std::wstring& file, const std::wstring& detail)
    {
        Line({L"leftover", HallManifestTag, status, std::wstring(), file, detail});
    }

    // One line about a pattern that leaves files out of the scan for UNLISTED ones: JSON only, as text
    // keeps stdout to verdicts (the text form names the patterns on the standard error).
    void Exclusion(const PolicyPattern& pattern, const std::wstring& policyFile)
    {
        if (Format != SealFormat::Json)
            return;
        PrintLine(JsonObject()
                      .Add(L"type", L"exclude")
                      .Add(L"pattern", pattern.Text)
                      .Add(L"source", PatternSourceName(pattern, policyFile))
                      .Text());
    }

    // Counts warnings said apart from the verdicts (the patterns that left out nothing).
    void CountWarnings(size_t count) noexcept { Warnings += static_cast<int64_t>(count); }

    // The exit code; with JSON, a last line that sums the run up. complete is false when part of the
    // check could not be done (said on the standard error): without a failure found, the run cannot say
    // the hall is as sealed.
    [[nodiscard]] int Finish(bool strict, bool complete = true)
    {
        const bool damaged = Failures > 0 || (complete && strict && Warnings > 0);
        const int exitCode = damaged ? SealExitDamaged : complete ? SealExitSuccess : SealExitUnusable;
        if (Format == SealFormat::Json)
            PrintLine(JsonObject()
                          .Add(L"type", L"summary")
                          .Add(L"files", Files)
                          .Add(L"ok", Fine)
                          .Add(L"warnings", Warnings)
                          .Add(L"failures", Failures)
                          .Add(L"exitCode", exitCode)
                          .Text());
        return exitCode;
    }

private:
    // What one line says.
    struct Verdict
    {
        const wchar_t* Type;     // "file", "check" or "manifest"
        const std::wstring& Tag; // the manifest's tag
        VerifyStatus Status;
        const std::wstring& Path;   // as the manifest stores it; empty for none
        const std::wstring& File;   // the full path that was checked
        const std::wstring& Detail; // why, when there is more to say
        bool Host = false;          // a library the host checks
    };

    void Line(const Verdict& verdict)
    {
        const Weight weight = verdict.Host && verdict.Status == VerifyStatus::Unlisted
                                  ? HostUnlisted
                                  : WeightOf(verdict.Status);
        Count(weight);
        if (Format == SealFormat::Json)
        {
            PrintLine(JsonLine(verdict, weight));
            return;
        }
        // ShownText writes every "<" of a name as an escape, so the marker cannot be part of the path.
        PrintLine((PrefixTag ? ShownText(verdict.Tag) + L": " : std::wstring()) + StatusName(verdict.Status) +
                  L" " + ShownText(verdict.Path.empty() ? verdict.File : verdict.Path) +
                  (verdict.Host ? L" <host library>" : L""));
        if (!verdict.Detail.empty())
            PrintError(verdict.File + L": " + verdict.Detail);
    }

    void Count(Weight weight) noexcept
    {
        switch (weight)
        {
        case Weight::Fine:
            ++Fine;
            break;
        case Weight::Warning:
            ++Warnings;
            break;
        case Weight::Failure:
            ++Failures;
            break;
        }
    }

    static std::wstring JsonLine(const Verdict& verdict, Weight weight)
    {
        JsonObject object;
        object.Add(L"type", verdict.Type)
            .Add(L"tag", verdict.Tag)
            .Add(L"status", StatusName(verdict.Status))
            .Add(L"counts", WeightName(weight));
        // A record's path is given as it is, also when it is empty: a manifest may hold such a record.
        if (verdict.Type == FileLine)
            object.Add(L"path", verdict.Path);
        object.Add(L"file", verdict.File);
        if (verdict.Host)
            object.AddFlag(L"host", true);
        if (!verdict.Detail.empty())
            object.Add(L"detail", verdict.Detail);
        return object.Text();
    }

    SealFormat Format;
    bool PrefixTag;
    int64_t Files = 0;
    int64_t Fine = 0;
    int64_t Warnings = 0;
    int64_t Failures = 0;
    std::set<std::wstring> HostKeys;
    std::set<std::wstring> UnlistedHostKeys;
    Weight HostUnlisted = Weight::Failure;
};

// Whether path holds a part that no lookup of the host reaches: the host looks a file up under its long
// path, in which every part is a name (never empty, "." or "..", with no trailing blank or dot, and no
// character that no file name holds) and the parts are parted by single backslashes.
[[nodiscard]] bool HasUnreachablePart(const std::wstring& path)
{
    if (path.empty())
        return true;
    size_t start = 0;
    for (;;)
    {
        const size_t end = path.find(L'\\', start);
        const std::wstring part =
            path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L".." || part.back() == L'.' || part.back() == L' ')
            return true;
        for (const wchar_t unit : part)
        {
            if (unit < 0x20 || std::wcschr(L"/:*?\"<>|", unit) != nullptr)
                return true;
        }
        if (end == std::wstring::npos)
            return false;
        start = end + 1;
    }
}

// Whether text holds a code unit with which a name may be another form of the one the file system holds:
// a "~", as every 8.3 name that Windows makes holds, or one beyond ASCII, whose case the keys keep.
[[nodiscard]] bool MayBeAnotherForm(const std::wstring& text) noexcept
{
    return std::any_of(text.begin(), text.end(), [](wchar_t unit) { return unit == L'~' || unit > 0x7e; });
}

// The keys that the host's lookup takes the files of one manifest under, each folder's taken once: the
// lookup's GetLongPathNameW reads every folder on the way, and a thousand records lie in a few folders.
class LookupKeys
{
public:
    // The key of the existing file whose record key is file, as HostLookupKey gives it.
    std::wstring Of(const std::wstring& file)
    {
        const size_t separator = file.rfind(L'\\');
        if (separator == std::wstring::npos || MayBeAnotherForm(file.substr(separator + 1)))
            return HostLookupKey(file);
        // A name in no other form is its own long form below the folder's.
        const std::wstring folder = file.substr(0, separator);
        auto known = Folders.find(folder);
        if (known == Folders.end())
            known = Folders.emplace(folder, HostLookupKey(folder)).first;
        const std::wstring key = known->second + file.substr(separator);
        // Where the long form does not fit, the lookup's own answer (it has none).
        return known->second.empty() || key.size() >= PathCapacity ? HostLookupKey(file) : key;
    }

    // The folder whose key Of(file) would take, where it is not known yet; empty for none.
    [[nodiscard]] std::wstring FolderToLookUp(const std::wstring& file) const
    {
        const size_t separator = file.rfind(L'\\');
        if (!MayBeAnotherForm(file) || separator == std::wstring::npos ||
            MayBeAnotherForm(file.substr(separator + 1)) || Folders.count(file.substr(0, separator)) != 0)
            return std::wstring();
        return file.substr(0, separator);
    }

    // Takes key as the key of folder, as HostLookupKey gives it.
    void Learn(const std::wstring& folder, const std::wstring& key) { Folders.emplace(folder, key); }

private:
    std::map<std::wstring, std::wstring> Folders; // a folder as the records spell it, and its key
};

// Why the host's lookup never reaches the file of a record of path whose key is file (root + "\" +
// path, lower-cased, as the host keys it); empty when it does. Windows opens such a file all the same,
// so that its record would match: as "..", an 8.3 short name or a doubled separator lead there. With
// exists (the file was measured), whether it is missing is not asked again.
std::wstring UnreachableReason(const std::wstring& path, const std::wstring& file, bool exists,
                               LookupKeys& keys)
{
    if (HasUnreachablePart(path))
        return L"the record's path is no long path below the manifest's folder, which is all the host looks "
               L"files up under: it protects nothing";
    // Any other path is its own long form, and costs no call.
    if (!MayBeAnotherForm(file) || (!exists && IsMissing(file)))
        return std::wstring();
    const std::wstring key = keys.Of(file);
    if (key.empty() || key == file)
        return std::wstring();
    return L"the host looks this file up as " + key + L", never as " + file +
           L": the record protects nothing";
}

// A record's file as it was measured ahead of its check.
struct Premeasured
{
    bool Done = false; // false: not measured ahead (a path no lookup reaches, or out of memory)
    bool Measured = false;
    FileMeasurement Measurement;
};

// The verdict on one record, checked as the host checks it: the file is read under its lower-cased key,
// root + "\" + path, with root the folder as the host keys the manifest's records by it. The file's
// measurement is ahead's, where that is done.
VerifyStatus CheckRecord(const std::wstring& root, const ManifestRecord& record, const Premeasured& ahead,
                         LookupKeys& keys, std::wstring& detail)
{
    const std::wstring file = MakeTrustKey(root, record.Path);
    detail = UnreachableReason(record.Path, file, ahead.Done && ahead.Measured, keys);
    if (!detail.empty())
        return VerifyStatus::Unreachable;
    FileTrustRecord expected;
    expected.ExpectedEntryPoint = record.EntryPoint;
    std::copy(record.Digest, record.Digest + 16, expected.ExpectedDigest);
    // A missing file cannot be analysed: only a file that cannot be is asked whether it is there.
    const TrustMatch match = !ahead.Done       ? MatchFileTrust(file.c_str(), expected)
                             : !ahead.Measured ? TrustMatch::AnalyzeFailed
                             : MatchesRecord(ahead.Measurement, expected) ? TrustMatch::Matched
                                                                          : TrustMatch::Mismatched;
    if (match == TrustMatch::AnalyzeFailed && IsMissing(file))
        return VerifyStatus::Missing;
    switch (match)
    {
    case TrustMatch::Matched:
        if (!IsEmptyCodeDigest(record.Digest))
            return VerifyStatus::Ok;
        detail = NoCodeSectionText;
        return VerifyStatus::Unprotected;
    case TrustMatch::Mismatched:
        return VerifyStatus::Mismatch;
    case TrustMatch::AnalyzeFailed:
        detail = FileProblem(file);
        return VerifyStatus::AnalyzeFailed;
    }
    return VerifyStatus::AnalyzeFailed;
}

// The lookup keys of the records checked, and of those whose file was read and analysed as a PE file.
struct CheckedKeys
{
    std::set<std::wstring> Listed;
    std::set<std::wstring> Analysed;
};

// The records of one manifest, below root, to be measured ahead of their check.
struct RecordsToMeasure
{
    const std::wstring* Root;
    const std::vector<ManifestRecord>* Records;
};

// What the checks of the records of several manifests take from the file system, all taken at once:
// for each manifest, its records' measurements in their order, and the keys of the folders its records'
// files lie in.
struct MeasuredAhead
{
    std::vector<std::vector<Premeasured>> Files;
    std::vector<LookupKeys> Keys;
};

// What MeasureAhead reads: the folders whose long forms the checks ask for, the folder parts of the
// files' keys, and the files.
struct MeasurePlan
{
    struct File
    {
        size_t Set;
        size_t Record;
        std::wstring Key;
        size_t Folder; // its key's folder part, among KeyFolders
    };
    std::vector<std::pair<size_t, std::wstring>> LongForms; // the set, and a folder of its files
    std::vector<std::wstring> KeyFolders;
    std::vector<File> Files;
};

// The files of every record of every one of sets that a lookup reaches, and their folders; ahead gets
// a measurement for each record and the keys of each set.
MeasurePlan PlanMeasurement(const std::vector<RecordsToMeasure>& sets, MeasuredAhead& ahead)
{
    MeasurePlan plan;
    ahead.Files.resize(sets.size());
    ahead.Keys.resize(sets.size());
    std::map<std::wstring, size_t> keyFolderNumbers;
    for (size_t s = 0; s < sets.size(); ++s)
    {
        ahead.Files[s].resize(sets[s].Records->size());
        std::set<std::wstring> asked;
        for (size_t r = 0; r < sets[s].Records->size(); ++r)
        {
            const ManifestRecord& record = (*sets[s].Records)[r];
            if (HasUnreachablePart(record.Path))
                continue;
            std::wstring key = MakeTrustKey(*sets[s].Root, record.Path);
            std::wstring folder = ahead.Keys[s].FolderToLookUp(key);
            if (!folder.empty() && asked.insert(folder).second)
                plan.LongForms.emplace_back(s, std::move(folder));
            const std::wstring keyFolder = key.substr(0, key.rfind(L'\\'));
            const auto numbered = keyFolderNumbers.emplace(keyFolder, plan.KeyFolders.size());
            if (numbered.second)
                plan.KeyFolders.push_back(keyFolder);
            plan.Files.push_back({s, r, std::move(key), numbered.first->second});
        }
    }
    return plan;
}

// Measures ahead the files of every record of every one of sets, and looks up the keys of their folders,
// all at once. A path that no lookup reaches is not read at all. Each file is opened under its key as the
// host's analyzer opens it, relative to its folder where that stands in for the whole key, and read in
// that one open as the scan reads it; where that open is refused, as the host's analyzer reads it.
MeasuredAhead MeasureAhead(const std::vector<RecordsToMeasure>& sets)
{
    MeasuredAhead ahead;
    const MeasurePlan plan = PlanMeasurement(sets, ahead);
    const auto& longForms = plan.LongForms;
    const auto& keyFolders = plan.KeyFolders;
    const auto& files = plan.Files;
    // The folders first, each in one call for all its files: the long forms take a read of every folder
    // on their way, the handles the resolving of the folder's part of every key.
    std::vector<std::wstring> longKeys(longForms.size());
    std::vector<KeyFolder> opened(keyFolders.size());
    ForEachInParallel(longForms.size() + keyFolders.size(), [&](size_t i) noexcept {
        if (i < longForms.size())
            // Out of memory leaves the key to be looked up with the check.
            IgnoreResult(NoThrow([&] { longKeys[i] = HostLookupKey(longForms[i].second); }));
        else
            opened[i - longForms.size()] = KeyFolder(keyFolders[i - longForms.size()]);
    });
    ForEachInParallel(files.size(), [&](size_t i) noexcept {
        const MeasurePlan::File& file = files[i];
        Premeasured& measured = ahead.Files[file.Set][file.Record];
        measured.Done = NoThrow(false, [&] {
            ScannedFile scanned;
            const UniqueHandle relative = opened[file.Folder].OpenFile(file.Key);
            if (relative ? MeasureOpenedFile(relative.get(), /* measure */ true, scanned)
                         : ScanAndMeasure(file.Key, /* measure */ true, scanned))
            {
                measured.Measured = scanned.Measured;
                measured.Measurement = scanned.Measurement;
            }
            else
                measured.Measured = MeasureFileTrust(file.Key.c_str(), measured.Measurement);
            return true;
        });
    });
    for (size_t i = 0; i < longForms.size(); ++i)
    {
        if (!longKeys[i].empty())
            ahead.Keys[longForms[i].first].Learn(longForms[i].second, longKeys[i]);
    }
    return ahead;
}

// Where the checks of records go: their lines, the progress, and the keys checked.
struct CheckOutput
{
    VerdictReport& Report;
    ConsoleProgress& Progress;
    CheckedKeys& Checked;
};

// Checks every record below root, with their files' measurements and their folders' keys made ahead
// (MeasureAhead), and adds each one's key to the keys checked.
void CheckRecords(const std::wstring& tag, const std::wstring& root,
                  const std::vector<ManifestRecord>& records, const std::vector<Premeasured>& ahead,
                  LookupKeys& keys, const CheckOutput& out)
{
    VerdictReport& report = out.Report;
    CheckedKeys& checked = out.Checked;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ManifestRecord& record = records[i];
        std::wstring detail;
        const VerifyStatus status = CheckRecord(root, record, ahead[i], keys, detail);
        report.File(tag, status, record.Path, root + L"\\" + record.Path, detail);
        checked.Listed.insert(MakeTrustKey(root, record.Path));
        if (status == VerifyStatus::Ok || status == VerifyStatus::Unprotected ||
            status == VerifyStatus::Mismatch)
            checked.Analysed.insert(MakeTrustKey(root, record.Path));
        out.Progress.Step();
    }
}

// A manifest read for verify: its records, and whether the body was whole.
struct LoadedManifest
{
    RecordList List;
    ManifestHead Head;
    BodyRead Result = BodyRead::ReadToEnd;
};

// Reads, decrypts and parses a manifest. false, with why in problem, when it cannot be read or decrypted,
// or when its tag is not tag.
[[nodiscard]] bool LoadForVerify(const std::wstring& path, const uint8_t* key, const std::wstring& tag,
                                 LoadedManifest& manifest, std::wstring& problem)
{
    std::unique_ptr<uint8_t[]> body;
    int32_t length = 0;
    if (!OpenManifest(path, key, body, length, problem))
        return false;
    manifest.Result = ReadManifestBody(body.get(), length, tag.c_str(), manifest.Head, manifest.List);
    if (manifest.Result != BodyRead::TagDiffers)
        return true;
    problem = path + L" has the tag \"" + manifest.Head.Tag + L"\", not \"" + tag + L"\"";
    return false;
}

// The line on a manifest that cannot be used as the host would use it: it cannot be read or decrypted,
// has another tag (problem says which), or its body ends early (problem empty).
void ReportFailedManifest(const std::wstring& tag, const std::wstring& file, const LoadedManifest& manifest,
                          const std::wstring& problem, VerdictReport& report)
{
    report.Manifest(tag, VerifyStatus::ManifestFailed, file,
                    (problem.empty() ? EarlyEndText(file, manifest.Head) : problem) +
                        L"; the host shows the damaged-files prompt");
}

// Whether ROOT, a folder the command line names, exists; said on the standard error when it does not.
[[nodiscard]] bool RootExists(const std::wstring& root)
{
    if (!IsMissing(root))
        return true;
    PrintError(L"the folder " + root + L" does not exist");
    return false;
}

// A manifest read to its end that lists no file: EMPTY, since the host checks nothing against it.
void ReportIfEmpty(const std::wstring& tag, const std::wstring& file, const LoadedManifest& manifest,
                   VerdictReport& report)
{
    if (manifest.Result != BodyRead::ReadToEnd)
        return; // said as an early end
    if (manifest.Head.Version != ManifestVersion)
        report.Manifest(tag, VerifyStatus::Empty, file,
                        L"is of version " + std::to_wstring(manifest.Head.Version) +
                            L", which lists no files: the host checks nothing against it");
    else if (manifest.List.Records.empty())
        report.Manifest(tag, VerifyStatus::Empty, file, L"lists no file: the host checks nothing against it");
}

// Reports, under tag, each of libraries (host libraries that exist) that no manifest put in listed and no
// line has named yet: UNLISTED, since the host checks it and finds no record. root is the folder of the
// manifest that would list it, for the path the line gives; belowWhy says why none lists one below it.
void ReportUnlistedHostLibraries(const std::wstring& tag, const std::wstring& root,
                                 const std::vector<HostLibrary>& libraries,
                                 const std::set<std::wstring>& listed, const wchar_t* belowWhy,
                                 VerdictReport& report)
{
    for (const HostLibrary& library : libraries)
    {
        if (!library.Exists || library.Key.empty() || listed.count(library.Key) != 0 ||
            report.NamedUnlisted(library.Key))
            continue;
        const bool below = IsBelow(library.File, root) && !SamePath(library.File, root);
        report.File(
            tag, VerifyStatus::Unlisted, below ? library.File.substr(root.size() + 1) : library.File,
            library.File,
            std::wstring(L"the host checks it before it loads it and finds no record: ") +
                (below ? belowWhy
                       : L"it lies outside the hall and every game's folder, where no manifest can list "
                         L"it"));
    }
}

// Reports the journal and every beside-file that an interrupted create left in the hall, or beside one
// of also (a manifest that a create of the hall's folder writes); whether any.
bool ReportLeftovers(const HallLayout& layout, VerdictReport& report,
                     const std::vector<std::wstring>& also = std::vector<std::wstring>())
{
    std::vector<std::wstring> files = HallFiles(layout);
    files.insert(files.end(), also.begin(), also.end());
    const Leftovers left = FindLeftovers(layout.Root, files);
    // A run that holds the lock is not done yet, and no one should settle what it is writing.
    std::wstring holder;
    const std::wstring recovery =
        LockIsHeld(layout.Root, holder)
            ? L"a create is running (" + holder + L" holds the hall's lock): verify again when it has ended"
            : RecoveryText(layout.Root);
    if (left.Journal)
        report.Leftover(VerifyStatus::Unfinished, layout.Root + SealJournalName,
                        !left.JournalReadable ? L"the journal of an interrupted create cannot be read"
                        : left.Phase == JournalPhase::Committed
                            ? L"a create ended after its commit point, before it was done: " + recovery
                            : L"a create ended before its commit point, and the manifests may be some old, "
                              L"some new: " +
                                  recovery);
    for (const std::wstring& file : left.Files)
        report.Leftover(VerifyStatus::Leftover, file, L"left by an interrupted create: " + recovery);
    return left.Journal || !left.Files.empty();
}

int VerifyOneManifest(const SealArguments& arguments)
{
    // The host keys the hall manifest's records by the long form of its folder.
    const std::wstring root = FullLongPath(*arguments.Dir);
    const std::wstring path = arguments.File ? *arguments.File : root + HallManifestName;
    const std::wstring tag = arguments.Tag ? *arguments.Tag : HallManifestTag;
    if (!RootExists(root))
        return SealExitUnusable;
    // What an interrupted create of ROOT left is named first, as it may be why the manifest fails.
    const HallLayout layout = ReadHallLayout(root);
    LoadedManifest manifest;
    if (std::wstring problem; !LoadForVerify(path, arguments.Key, tag, manifest, problem))
    {
        VerdictReport report(arguments.Format, /* prefixTag */ false);
        IgnoreResult(ReportLeftovers(layout, report, {path}));
        ReportFailedManifest(tag, path, manifest, problem, report);
        return report.Finish(arguments.Strict);
    }
    // A manifest of the hall's tag is the one the host loads from ROOT, and the host checks its two
    // libraries against it.
    const bool hallManifest = TagsEqual(tag.c_str(), HallManifestTag);
    const std::vector<HostLibrary> hostLibraries =
        hallManifest ? HallManifestLibraries(layout) : std::vector<HostLibrary>();
    VerdictReport report(arguments.Format, /* prefixTag */ false);
    report.MarkHostLibraries(hostLibraries, arguments.AllowUnsealedHostLibrary);
    IgnoreResult(ReportLeftovers(layout, report, {path}));
    CheckedKeys checked;
    {
        ConsoleProgress progress(L"checking", manifest.List.Records.size());
        MeasuredAhead ahead = MeasureAhead({{&root, &manifest.List.Records}});
        CheckRecords(tag, root, manifest.List.Records, ahead.Files[0], ahead.Keys[0],
                     {report, progress, checked});
    }
    if (manifest.Result != BodyRead::ReadToEnd)
        ReportFailedManifest(tag, path, manifest, std::wstring(), report);
    ReportIfEmpty(tag, path, manifest, report);
    ReportUnlistedHostLibraries(tag, root, hostLibraries, checked.Listed, L"the manifest has no record of it",
                                report);
    return report.Finish(arguments.Strict);
}

// Whether file (a full path) is one of the libraries the host checks before it loads it, compared as
// the host looks it up. One of those that no record can protect is no deliberate omission, so it is
// never UNPROTECTABLE: the host checks it, finds no record, and says nothing of a damaged copy.
[[nodiscard]] bool IsHostLibrary(const std::vector<HostLibrary>& hostLibraries, const std::wstring& file)
{
    // The long form of a name of ASCII without a "~" is the name itself, in the case the folder holds it:
    // a file of another name is no host library, and its key (a read of every folder on its way) is not
    // asked for.
    const std::wstring name = file.substr(file.rfind(L'\\') + 1);
    if (!MayBeAnotherForm(name) &&
        std::none_of(hostLibraries.begin(), hostLibraries.end(), [&name](const HostLibrary& library) {
            const size_t separator = library.Key.rfind(L'\\');
            return separator != std::wstring::npos &&
                   library.Key.compare(separator + 1, std::wstring::npos, LowerAsciiLetters(name)) == 0;
        }))
        return false;
    const std::wstring key = HostLookupKey(file);
    return !key.empty() && std::any_of(hostLibraries.begin(), hostLibraries.end(),
                                       [&key](const HostLibrary& library) { return library.Key == key; });
}

// The scans of verify --hall for the PE files that no manifest lists: the hall's folder and that of each
// game that exists, each with the patterns of the policy file and the command line.
struct UnlistedScans
{
    ScanPatterns Patterns;
    std::vector<const CheckedGame*> Games;                         // in the layout's order
    std::vector<std::map<std::wstring, FileMeasurement>> Measured; // the hall's files, then each game's
    ScanSet Scans;                                                 // the hall's, then each game's
};

// Reports every PE file that scan number scan of scans found (the hall's, then each game's folder) whose
// lookup key no manifest put in checked, under the tag of the manifest that would list it: UNLISTED, or
// UNPROTECTABLE when no record could protect it (the scan measured each file it read) and it is none of
// the host's libraries. false when the scan could not be completed (said on the standard error).
[[nodiscard]] bool ReportUnlisted(const HallLayout& layout, UnlistedScans& scans, size_t scan,
                                  const CheckedKeys& checked, VerdictReport& report)
{
    const std::wstring& tag = scan == 0 ? std::wstring(HallManifestTag) : scans.Games[scan - 1]->Name;
    const std::wstring& root = scan == 0 ? layout.Root : scans.Games[scan - 1]->FullDir;
    const std::map<std::wstring, FileMeasurement>& measured = scans.Measured[scan];
    const std::vector<HostLibrary>& hostLibraries = layout.HostLibraries;
    std::vector<std::wstring> found;
    std::wstring problem;
    if (!scans.Scans.Take(scan, found, problem))
    {
        PrintError(L"cannot scan " + problem + L" (--exclude leaves a file or folder out)");
        return false;
    }
    for (const std::wstring& path : found)
    {
        // The key the host would look the file up under when it loads it from here.
        const std::wstring file = JoinText({root, L"\\", path});
        if (checked.Listed.count(NormalizeTrustLookupKey(file)) != 0)
            continue;
        // create leaves out what no record could protect; verify names it with the reason.
        std::wstring reason;
        const auto measurement = measured.find(path);
        if (!IsUnprotectable(file, measurement != measured.end() ? &measurement->second : nullptr, reason))
            report.File(tag, VerifyStatus::Unlisted, path, file);
        else if (IsHostLibrary(hostLibraries, file))
            report.File(tag, VerifyStatus::Unlisted, path, file, reason);
        else
            report.File(tag, VerifyStatus::Unprotectable, path, file, reason);
    }
    return true;
}

// A game's manifest as verify --hall loads it: Usable when it could be read and decrypted and has the
// game's tag, otherwise why not.
struct GameManifest
{
    LoadedManifest Loaded;
    bool Usable = false;
    std::wstring Problem;
};

// The manifest of every game of layout, in its order; those of games the host skips stay empty.
std::vector<GameManifest> LoadGameManifests(const HallLayout& layout, const uint8_t* key)
{
    std::vector<GameManifest> manifests(layout.Games.size());
    for (size_t i = 0; i < layout.Games.size(); ++i)
    {
        const CheckedGame& game = layout.Games[i];
        if (!game.Dir.empty() && game.Exists)
            manifests[i].Usable = LoadForVerify(game.Dir + GameManifestName, key, game.Name,
                                                manifests[i].Loaded, manifests[i].Problem);
    }
    return manifests;
}

// Whether the host checks the files of game against its manifest: its folder is found, and the manifest
// loaded.
[[nodiscard]] bool ChecksGame(const CheckedGame& game, const GameManifest& manifest)
{
    return !game.Dir.empty() && game.Exists && manifest.Usable;
}

// Checks the records of one game's manifest, with their files' measurements made ahead, or reports why
// the host checks none of them.
void CheckGame(const HallLayout& layout, const CheckedGame& game, const GameManifest& manifest,
               const std::vector<Premeasured>& ahead, LookupKeys& keys, const CheckOutput& out)
{
    VerdictReport& report = out.Report;
    const std::wstring file = game.Dir + GameManifestName;
    const LoadedManifest& loaded = manifest.Loaded;
    if (game.Dir.empty())
        report.Manifest(game.Name, VerifyStatus::GameNotFound, layout.Root + L"\\config.ini",
                        L"no ConfPath= line names the game's folder; the host checks none of its files");
    else if (!game.Exists)
        report.Manifest(game.Name, VerifyStatus::GameFolderMissing, game.Dir,
                        L"the game's folder does not exist; the host skips the game");
    else if (!manifest.Usable)
        ReportFailedManifest(game.Name, file, loaded, manifest.Problem, report);
    else
    {
        CheckRecords(game.Name, game.Dir, loaded.List.Records, ahead, keys, out);
        if (loaded.Result != BodyRead::ReadToEnd)
            ReportFailedManifest(game.Name, file, loaded, std::wstring(), report);
        ReportIfEmpty(game.Name, file, loaded, report);
    }
}

// Plans the scans for the files that no manifest puts in checked, as checked will be once the records
// are checked: the files it then holds as analysed are PE files, and listed, and they are not read
// again. Every other file is measured as it is read, so that one no record could protect is known
// without another read. scans.Scans may list its folders before the records are checked.
void PlanUnlistedScans(const HallLayout& layout, const std::wstring& policyFile,
                       const std::vector<PolicyPattern>& patterns, const CheckedKeys& checked,
                       UnlistedScans& scans)
{
    scans.Patterns = ToScanPatterns(patterns, policyFile);
    const std::vector<ExcludePattern>& excludes = scans.Patterns.Excludes;
    ScanLimits hallLimits;
    hallLimits.Excludes = excludes;
    for (const CheckedGame& game : layout.Games)
    {
        if (game.Exists)
        {
            hallLimits.SkippedDirs.push_back(game.FullDir);
            scans.Games.push_back(&game);
        }
    }
    scans.Measured.resize(scans.Games.size() + 1);
    ScanFindings hallFindings;
    hallFindings.KnownPE = &checked.Analysed;
    hallFindings.Measured = &scans.Measured[0];
    scans.Scans.Add(layout.Root, hallLimits, hallFindings);
    for (size_t i = 0; i < scans.Games.size(); ++i)
    {
        const CheckedGame* game = scans.Games[i];
        ScanLimits gameLimits;
        gameLimits.Excludes = excludes;
        for (const CheckedGame* other : scans.Games)
        {
            if (!SamePath(other->FullDir, game->FullDir) && IsBelow(other->FullDir, game->FullDir))
                gameLimits.SkippedDirs.push_back(other->FullDir);
        }
        ScanFindings gameFindings;
        gameFindings.KnownPE = &checked.Analysed;
        gameFindings.Measured = &scans.Measured[i + 1];
        scans.Scans.Add(game->FullDir, gameLimits, gameFindings);
    }
}

// Reports the PE files below the hall and below each game's folder that no manifest put in checked, each
// under the tag of the manifest that would list it, then the patterns (of the policy file or the
// command line) that left out nothing, and then every host library that no manifest lists and no
// pattern let the scan name. false when a folder cannot be scanned (said on stderr); the games after it
// are then not reported, and no pattern is said to have left out nothing.
[[nodiscard]] bool ReportUnlistedInHall(const HallLayout& layout, UnlistedScans& scans,
                                        const CheckedKeys& checked, VerdictReport& report)
{
    // The hall and every game's folder are scanned at once, then reported in turn.
    scans.Scans.Look();
    bool scanned = true;
    for (size_t scan = 0; scan <= scans.Games.size() && scanned; ++scan)
        scanned = ReportUnlisted(layout, scans, scan, checked, report);
    if (scanned)
        report.CountWarnings(WarnOfUnusedPatterns(scans.Patterns.Excludes, scans.Patterns.Sources));
    // What the scan did not name: a host library that a pattern leaves out or that lies outside every
    // folder scanned, each under the tag of the manifest that would list it.
    for (const HostLibrary& library : layout.HostLibraries)
    {
        const CheckedGame* game = GameHolding(layout, library.File);
        ReportUnlistedHostLibraries(
            game != nullptr ? game->Name : std::wstring(HallManifestTag),
            game != nullptr ? game->FullDir : layout.Root, {library}, checked.Listed,
            L"no manifest lists it, and an exclusion pattern leaves it out of the check", report);
    }
    return scanned;
}

// The hall manifest of a folder above root that the host takes when it cannot load root's own: the host
// walks up from its folder to the first hall manifest that loads. Empty when root's loads, or none above.
std::wstring EnclosingHallManifest(const std::wstring& root, const uint8_t* key)
{
    FileTrustTable records; // what the walk loads; only where it ends counts here
    std::wstring found;
    if (FindHallRootWithKey(root, key, found, records) == 0 || SamePath(found, root))
        return std::wstring();
    return found + HallManifestName;
}

// The line on the hall manifest of a folder above the hall's root that the host takes instead.
void ReportEnclosingHall(const std::wstring& root, const std::wstring& enclosing, VerdictReport& report)
{
    report.Manifest(HallManifestTag, VerifyStatus::EnclosingHall, enclosing,
                    L"the host cannot load " + root + HallManifestName +
                        L" and walks up to this hall manifest instead, which holds no record of the "
                        L"hall's files: it checks none of them and shows no prompt");
}

// Names the patterns that leave files out of the check: each in a JSON line, or in text the policy
// file's on the standard error.
void NamePatterns(const std::wstring& policyFile, const SealPolicy& policy,
                  const std::vector<PolicyPattern>& patterns, SealFormat format, VerdictReport& report)
{
    for (const PolicyPattern& pattern : patterns)
        report.Exclusion(pattern, policyFile);
    if (format == SealFormat::Text && (!policy.Patterns.empty() || !policy.IfPresent.empty()))
    {
        std::wstring named;
        for (const PolicyPattern& pattern : patterns)
        {
            if (pattern.Source == PatternSource::PolicyFile)
                named += (named.empty() ? L"" : L", ") + pattern.Text;
        }
        PrintError(policyFile + L" leaves out: " + named);
    }
}

// The verdict of verify --hall on a hall whose manifest cannot be loaded (problem says why): what an
// interrupted create left first, as it may be the reason, then the manifest's failure, or the hall above
// (enclosing) whose records the host takes instead, and then it shows no prompt.
[[nodiscard]] int ReportUnloadedHall(const SealArguments& arguments, const HallLayout& layout,
                                     const std::wstring& enclosing, const LoadedManifest& hall,
                                     const std::wstring& problem)
{
    VerdictReport report(arguments.Format, /* prefixTag */ true);
    IgnoreResult(ReportLeftovers(layout, report));
    if (enclosing.empty())
        ReportFailedManifest(HallManifestTag, layout.Root + HallManifestName, hall, problem, report);
    else
        ReportEnclosingHall(layout.Root, enclosing, report);
    return report.Finish(arguments.Strict);
}

// The manifests that verify --hall checks, loaded: the hall's, the hall manifest above the hall that
// the host takes instead of it (or empty), and each game's.
struct HallManifests
{
    const LoadedManifest& Hall;
    const std::wstring& Enclosing;
    const std::vector<GameManifest>& Games;
};

// Checks the records of every manifest of the hall, manifest by manifest, their files measured all at
// once ahead, while another thread lists the folders of the scan for unlisted files (where it cannot be
// started, or runs out of memory, the scan lists them itself).
void CheckHallRecords(const HallLayout& layout, const HallManifests& manifests, UnlistedScans& unlisted,
                      VerdictReport& report, CheckedKeys& checked)
{
    const LoadedManifest& hall = manifests.Hall;
    const std::vector<GameManifest>& games = manifests.Games;
    size_t total = hall.List.Records.size();
    for (const GameManifest& game : games)
        total += game.Loaded.List.Records.size();
    ConsoleProgress progress(L"checking", total);
    const CheckOutput out{report, progress, checked};
    // The hall's records, then each game's: none for a game whose files the host does not check.
    const std::vector<ManifestRecord> unchecked;
    std::vector<RecordsToMeasure> sets = {{&layout.Root, &hall.List.Records}};
    for (size_t i = 0; i < layout.Games.size(); ++i)
        sets.push_back({&layout.Games[i].Dir,
                        ChecksGame(layout.Games[i], games[i]) ? &games[i].Loaded.List.Records : &unchecked});
    Meanwhile listing(
        [&unlisted]() noexcept { IgnoreResult(NoThrow([&unlisted] { unlisted.Scans.List(); })); });
    MeasuredAhead ahead = MeasureAhead(sets);
    listing.Wait();
    const std::wstring hallManifest = layout.Root + HallManifestName;
    CheckRecords(HallManifestTag, layout.Root, hall.List.Records, ahead.Files[0], ahead.Keys[0], out);
    if (hall.Result != BodyRead::ReadToEnd)
        ReportFailedManifest(HallManifestTag, hallManifest, hall, std::wstring(), report);
    if (!manifests.Enclosing.empty())
        ReportEnclosingHall(layout.Root, manifests.Enclosing, report);
    ReportIfEmpty(HallManifestTag, hallManifest, hall, report);
    for (size_t i = 0; i < layout.Games.size(); ++i)
        CheckGame(layout, layout.Games[i], games[i], ahead.Files[i + 1], ahead.Keys[i + 1], out);
}

int VerifyHall(const SealArguments& arguments)
{
    const HallLayout layout = ReadHallLayout(*arguments.Hall);
    const std::wstring hallManifest = layout.Root + HallManifestName;
    // A hall folder that is not there is no hall to check: a ROOT given wrong.
    if (!RootExists(layout.Root))
        return SealExitUnusable;
    const std::wstring enclosing = EnclosingHallManifest(layout.Root, arguments.Key);
    LoadedManifest hall;
    if (std::wstring problem; !LoadForVerify(hallManifest, arguments.Key, HallManifestTag, hall, problem))
        return ReportUnloadedHall(arguments, layout, enclosing, hall, problem);
    // What create --hall left out on purpose is left out here too: the policy file's patterns and those
    // given, as create unites them.
    SealPolicy policy;
    std::wstring problem;
    if (!ReadSealPolicy(layout.Root, policy, problem))
    {
        PrintError(problem + L" (fix or delete it)");
        return SealExitUnusable;
    }
    const std::vector<PolicyPattern> patterns = UnitePatterns(policy, arguments.Excludes);

    // Every manifest first, as the host loads them all before it checks a file.
    const std::vector<GameManifest> games = LoadGameManifests(layout, arguments.Key);

    VerdictReport report(arguments.Format, /* prefixTag */ true);
    report.MarkHostLibraries(layout.HostLibraries, arguments.AllowUnsealedHostLibrary);
    if (layout.CheckSwitchedOff)
        report.SwitchedOff(HallManifestTag, layout.SwitchedOffBy,
                           L"the host's trust check is switched off here (Disable=1 or DisableSignCheck=1): "
                           L"the host checks none of these files");
    IgnoreResult(ReportLeftovers(layout, report));
    NamePatterns(layout.Root + SealPolicyName, policy, patterns, arguments.Format, report);
    CheckedKeys checked;
    UnlistedScans unlisted;
    PlanUnlistedScans(layout, layout.Root + SealPolicyName, patterns, checked, unlisted);
    CheckHallRecords(layout, {hall, enclosing, games}, unlisted, report, checked);

    const bool scanned = ReportUnlistedInHall(layout, unlisted, checked, report);
    return report.Finish(arguments.Strict, scanned);
}
} // namespace

int RunVerify(const SealArguments& arguments)
{
    return arguments.Hall ? VerifyHall(arguments) : VerifyOneManifest(arguments);
}

// Prints dump's head lines: the tag, and the version and count when the body holds them.
void PrintDumpHead(const ManifestHead& head, bool json)
{
    if (json)
    {
        JsonObject object;
        object.Add(L"type", L"head").Add(L"tag", head.Tag);
        if (head.VersionRead)
            object.Add(L"version", head.Version);
        if (head.CountRead)
            object.Add(L"count", head.Count);
        PrintLine(object.Text());
        return;
    }
    PrintLine(L"tag: " + ShownText(head.Tag));
    if (head.VersionRead)
        PrintLine(L"version: " + std::to_wstring(head.Version));
    if (head.CountRead)
        PrintLine(L"count: " + std::to_wstring(head.Count));
}

// Prints dump's line of one record: its entry point, its digest and its path.
void PrintDumpRecord(const ManifestRecord& record, bool json)
{
    const uint8_t entry[4] = {
        static_cast<uint8_t>(record.EntryPoint >> 24), static_cast<uint8_t>(record.EntryPoint >> 16),
        static_cast<uint8_t>(record.EntryPoint >> 8), static_cast<uint8_t>(record.EntryPoint)};
    if (json)
        PrintLine(JsonObject()
                      .Add(L"type", L"record")
                      .Add(L"entryPoint", FormatHex(entry, 4))
                      .Add(L"digest", FormatHex(record.Digest, 16))
                      .Add(L"path", record.Path)
                      .Text());
    else
        PrintLine(FormatHex(entry, 4) + L" " + FormatHex(record.Digest, 16) + L" " + ShownText(record.Path));
}

int RunDump(const SealArguments& arguments)
{
    const std::wstring& path = *arguments.File;
    const bool json = arguments.Format == SealFormat::Json;
    std::unique_ptr<uint8_t[]> body;
    int32_t length = 0;
    RecordList list;
    ManifestHead head;
    std::wstring problem;
    const bool opened = OpenManifest(path, arguments.Key, body, length, problem);
    const BodyRead result = opened
                                ? ReadManifestBody(body.get(), length, /* expectedTag */ nullptr, head, list)
                                : BodyRead::ReadToEnd;
    if (opened)
        PrintDumpHead(head, json);
    for (const ManifestRecord& record : list.Records)
        PrintDumpRecord(record, json);
    // A manifest that cannot be read or ends early is damage, as verify counts it: the host cannot use it.
    const bool failed = !opened || result != BodyRead::ReadToEnd;
    if (failed)
        problem = opened ? EarlyEndText(path, head) : problem;
    const int exitCode = failed ? SealExitDamaged : SealExitSuccess;
    if (failed)
        PrintError(problem);
    if (!json)
        return exitCode;
    if (failed)
        PrintLine(JsonObject()
                      .Add(L"type", L"manifest")
                      .Add(L"tag", head.Tag)
                      .Add(L"status", StatusName(VerifyStatus::ManifestFailed))
                      .Add(L"counts", WeightName(Weight::Failure))
                      .Add(L"file", path)
                      .Add(L"detail", problem)
                      .Text());
    PrintLine(JsonObject()
                  .Add(L"type", L"summary")
                  .Add(L"records", static_cast<int64_t>(list.Records.size()))
                  .Add(L"failures", static_cast<int64_t>(failed ? 1 : 0))
                  .Add(L"exitCode", static_cast<int64_t>(exitCode))
                  .Text());
    return exitCode;
}

} // namespace RevuvIrez
