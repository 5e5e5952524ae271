#include "SealCommands.h"

#include "ConsoleText.h"
#include "HallLayout.h"
#include "HallScan.h"
#include "JsonText.h"
#include "ParallelWork.h"
#include "SealChecks.h"
#include "SealFiles.h"
#include "SealJournal.h"
#include "SealPolicy.h"
#include "SealRandom.h"
#include "ShownText.h"

#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h" // HallManifestName, HallManifestTag, GameManifestName
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestLoader.h" // ReadManifestFile
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "util/NoThrow.h"
#include "util/TextJoin.h"

#include <algorithm>
#include <map>
#include <set>

namespace RevuvIrez
{

namespace
{
// One manifest to make.
struct ManifestPlan
{
    std::wstring Root; // the folder its record paths are relative to
    std::wstring Tag;
    std::wstring Out;
    std::vector<std::wstring> RecordPaths;
    bool Explicit = false; // paths given by hand: one that no record can protect is an error
    std::map<std::wstring, FileMeasurement> Measured; // record paths measured ahead (by the scan that
                                                      // found them, or all at once before the records)
};

// What measuring one planned file gave.
enum class Measured
{
    Record,  // the record is filled
    LeftOut, // a scanned file without a code section: named, and left out
    Failed,  // said on stderr; nothing is written
};

// Measures the file at path of plan into record; a file that was analysed is a step of progress.
[[nodiscard]] Measured MeasurePlanned(const ManifestPlan& plan, const std::wstring& path,
                                      ConsoleProgress& progress, ManifestRecord& record)
{
    const std::wstring file = JoinText({plan.Root, L"\\", path});
    FileMeasurement measured;
    if (const auto ahead = plan.Measured.find(path); ahead != plan.Measured.end())
        measured = ahead->second;
    else if (!MeasureFileTrust(file.c_str(), measured))
    {
        PrintError(JoinText({L"cannot analyse ", file, L": ", FileProblem(file), L"; nothing was written"}));
        return Measured::Failed;
    }
    progress.Step();
    // The analysis gives a zeroed digest when the system could not digest at all; sealed, it would fail
    // every later check of the file.
    if (IsZeroDigest(measured.Digest))
    {
        PrintError(JoinText({L"the system gave no digest of ", file, L"; nothing was written"}));
        return Measured::Failed;
    }
    if (IsEmptyCodeDigest(measured.Digest))
    {
        if (plan.Explicit)
        {
            PrintError(JoinText(
                {file, L" ", NoCodeSectionText, L": no record could protect it; nothing was written"}));
            return Measured::Failed;
        }
        PrintError(JoinText({L"warning: ", file, L" ", NoCodeSectionText, L"; left out of ", plan.Out}));
        return Measured::LeftOut;
    }
    record.Path = path;
    record.EntryPoint = measured.EntryPoint;
    std::copy(std::begin(measured.Digest), std::end(measured.Digest), record.Digest);
    return Measured::Record;
}

// Measures, all at once, the files of plan that no scan measured, into its measurements; one that
// cannot be measured is left out, to be measured again with its record, which then says why.
void MeasureAhead(ManifestPlan& plan)
{
    std::vector<const std::wstring*> paths;
    for (const std::wstring& path : plan.RecordPaths)
    {
        if (plan.Measured.count(path) == 0)
            paths.push_back(&path);
    }
    std::vector<FileMeasurement> measurements(paths.size());
    std::vector<uint8_t> measured(paths.size(), 0);
    ForEachInParallel(paths.size(), [&](size_t i) noexcept {
        measured[i] =
            NoThrow(
                false,
                [&] {
                    return MeasureFileTrust(JoinText({plan.Root, L"\\", *paths[i]}).c_str(), measurements[i]);
                })
                ? 1
                : 0;
    });
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (measured[i] != 0)
            plan.Measured.emplace(*paths[i], measurements[i]);
    }
}

// Measures every planned file. false when one cannot be analysed, or when a file given by hand has no
// code section; a scanned one without is named and left out.
[[nodiscard]] bool MeasurePlans(std::vector<ManifestPlan>& plans,
                                std::vector<std::vector<ManifestRecord>>& records)
{
    for (ManifestPlan& plan : plans)
        MeasureAhead(plan);
    size_t total = 0;
    for (const ManifestPlan& plan : plans)
        total += plan.RecordPaths.size();
    ConsoleProgress progress(L"sealing", total);
    records.assign(plans.size(), {});
    for (size_t i = 0; i < plans.size(); ++i)
    {
        for (const std::wstring& path : plans[i].RecordPaths)
        {
            ManifestRecord record;
            const Measured measured = MeasurePlanned(plans[i], path, progress, record);
            if (measured == Measured::Failed)
                return false;
            if (measured == Measured::Record)
                records[i].push_back(record);
        }
    }
    return true;
}

// Why no record that the host would find covers library, of plans and their measured records; empty
// when one does.
std::wstring UncoveredReason(const HostLibrary& library, const std::vector<ManifestPlan>& plans,
                             const std::vector<std::vector<ManifestRecord>>& records)
{
    if (library.Key.empty())
        return L"the host finds no long form of its path to look it up under";
    bool planned = false;
    bool below = false;
    bool belowGiven = false; // below the root of paths given by hand, none of which names it
    for (size_t i = 0; i < plans.size(); ++i)
    {
        // The host keys a hall manifest's records by its long root; a root given by hand may be relative.
        const std::wstring root = FullLongPath(plans[i].Root);
        for (const ManifestRecord& record : records[i])
        {
            if (MakeTrustKey(root, record.Path) == library.Key)
                return std::wstring();
        }
        for (const std::wstring& path : plans[i].RecordPaths)
            planned = planned || MakeTrustKey(root, path) == library.Key;
        below = below || IsBelow(library.File, root);
        belowGiven = belowGiven || (plans[i].Explicit && IsBelow(library.File, root));
    }
    if (planned)
        return std::wstring(L"it ") + NoCodeSectionText;
    if (belowGiven)
        return L"no PATH given names it";
    if (below)
        return L"no manifest lists it (an --exclude pattern, a link or a game's folder left it out)";
    return L"it lies outside the hall and every checked game's folder";
}

// Whether every host library that exists is covered by a record the host finds. Each one that is not
// is named: an error, or with --allow-unsealed-host-library a warning.
[[nodiscard]] bool CoversHostLibraries(const SealArguments& arguments,
                                       const std::vector<HostLibrary>& libraries,
                                       const std::vector<ManifestPlan>& plans,
                                       const std::vector<std::vector<ManifestRecord>>& records)
{
    bool covered = true;
    for (const HostLibrary& library : libraries)
    {
        if (!library.Exists)
            continue; // the host loads nothing from there, so nothing there can be damaged
        const std::wstring reason = UncoveredReason(library, plans, records);
        if (reason.empty())
            continue;
        const std::wstring text = L"the host checks " + library.File + L" before it loads it, but " + reason;
        if (arguments.AllowUnsealedHostLibrary)
            PrintError(L"warning: " + text + L"; sealing without it, so a damaged copy goes unnoticed");
        else
        {
            PrintError(text + L"; nothing was written (--allow-unsealed-host-library seals without it)");
            covered = false;
        }
    }
    return covered;
}

// Whether every plan's manifest may be written where it goes, as IsManifestTarget says (and if not,
// why, on the standard error).
[[nodiscard]] bool CheckTargets(const SealArguments& arguments, const std::vector<ManifestPlan>& plans)
{
    std::vector<std::wstring> files;
    for (const ManifestPlan& plan : plans)
    {
        for (const std::wstring& path : plan.RecordPaths)
            files.push_back(plan.Root + L"\\" + path);
    }
    for (const ManifestPlan& plan : plans)
    {
        if (std::wstring problem;
            !IsManifestTarget(plan.Out, plan.Root, files, arguments.Inputs, arguments.Key, problem))
        {
            PrintError(problem);
            return false;
        }
    }
    return true;
}

// What a dry run says of a file a real run would write: new, changed or unchanged in what it holds (a
// manifest's body, which its random bytes leave aside; a plain file's bytes).
std::wstring ChangeOf(const PendingManifest& file, const uint8_t* key)
{
    if (IsMissing(file.Path))
        return L"new";
    bool same = false;
    if (!file.Body.empty())
    {
        std::unique_ptr<uint8_t[]> body;
        int32_t length = 0;
        same = ReadManifestFile(file.Path.c_str(), key, body, length) == ManifestFileRead::Decrypted &&
               std::equal(file.Body.begin(), file.Body.end(), body.get(), body.get() + length);
    }
    else
    {
        std::string bytes;
        same = ReadFileBytes(file.Path, bytes) &&
               std::equal(bytes.begin(), bytes.end(), file.Stream.begin(), file.Stream.end());
    }
    return same ? L"unchanged" : L"changed";
}

// Says what a run has written, or with --dry-run what it would write: a line a file, keptPolicy (when
// named) as the policy file a dry run leaves as it is, and with JSON a last line that sums the run up.
void ReportWritten(const std::vector<PendingManifest>& written, const SealArguments& arguments,
                   const std::wstring& keptPolicy)
{
    const bool json = arguments.Format == SealFormat::Json;
    int64_t records = 0;
    for (const PendingManifest& file : written)
    {
        const auto count = static_cast<int64_t>(file.RecordCount);
        records += file.Policy ? 0 : count;
        const std::wstring change = arguments.DryRun ? ChangeOf(file, arguments.Key) : std::wstring();
        if (json)
        {
            JsonObject line;
            line.Add(L"type", arguments.DryRun ? L"planned" : L"written")
                .Add(L"kind", file.Policy ? L"policy" : L"manifest")
                .Add(L"file", file.Path)
                .Add(file.Policy ? L"patterns" : L"records", count);
            if (arguments.DryRun)
                line.Add(L"change", change);
            PrintLine(line.Text());
        }
        else if (arguments.DryRun)
            PrintLine(ShownText(L"would write " + file.Path + L" (" + change +
                                (file.Policy
                                     ? std::wstring()
                                     : L", " + std::to_wstring(count) + (count == 1 ? L" file" : L" files")) +
                                L")"));
        else if (file.Policy)
            PrintLine(
                ShownText(L"wrote the exclusion patterns (" + std::to_wstring(count) + L") to " + file.Path));
        else
            PrintLine(ShownText(L"sealed " + std::to_wstring(count) +
                                (count == 1 ? L" file into " : L" files into ") + file.Path));
    }
    if (!keptPolicy.empty())
    {
        if (json)
            PrintLine(JsonObject()
                          .Add(L"type", L"planned")
                          .Add(L"kind", L"policy")
                          .Add(L"file", keptPolicy)
                          .Add(L"change", L"unchanged")
                          .Text());
        else
            PrintLine(ShownText(L"would leave " + keptPolicy + L" as it is"));
    }
    if (json)
        PrintLine(JsonObject()
                      .Add(L"type", L"summary")
                      .Add(L"written", static_cast<int64_t>(arguments.DryRun ? 0 : written.size()))
                      .Add(L"records", records)
                      .Add(L"warnings", static_cast<int64_t>(WarningCount()))
                      .Add(L"exitCode", static_cast<int64_t>(SealExitSuccess))
                      .Text());
}

// Measures, seals and writes every plan, or none of them, with the lock of folder held and its journal
// (WriteManifests); a dry run says what it would write instead. The files of alongside (the hall's
// policy) are written with them, all or none. With hostLibraries, none unless each is covered
// (CoversHostLibraries). keptPolicy: the policy file a dry run names as left as it is, or empty.
[[nodiscard]] int SealPlans(const SealArguments& arguments, const std::wstring& folder,
                            std::vector<ManifestPlan> plans, std::vector<PendingManifest> alongside = {},
                            const std::vector<HostLibrary>* hostLibraries = nullptr,
                            const std::wstring& keptPolicy = {})
{
    if (!CheckTargets(arguments, plans))
        return SealExitUnusable;
    std::vector<std::vector<ManifestRecord>> records;
    if (!MeasurePlans(plans, records))
        return SealExitUnusable;
    if (hostLibraries != nullptr && !CoversHostLibraries(arguments, *hostLibraries, plans, records))
        return SealExitUnusable;
    std::vector<PendingManifest> manifests;
    for (size_t i = 0; i < plans.size(); ++i)
    {
        if (records[i].empty())
            PrintError(L"warning: " + plans[i].Out + L" lists no file: the host checks nothing against it");
        std::vector<uint8_t> body;
        if (!BuildManifestBody(plans[i].Tag, ManifestVersion, records[i], body))
        {
            PrintError(L"the tag or a path is too long for a manifest; nothing was written");
            return SealExitUnusable;
        }
        SealNoise noise;
        if (arguments.Deterministic
                ? !DeriveSealNoise(arguments.Key, body.data(), static_cast<int32_t>(body.size()), noise)
                : !MakeSealNoise(noise))
        {
            PrintError(arguments.Deterministic ? L"no digest from the system; nothing was written"
                                               : L"no random bytes from the system; nothing was written");
            return SealExitUnusable;
        }
        PendingManifest manifest;
        manifest.Path = plans[i].Out;
        manifest.RecordCount = records[i].size();
        if (!EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), arguments.Key, noise,
                                 manifest.Stream))
        {
            PrintError(L"the manifest would be too large; nothing was written");
            return SealExitUnusable;
        }
        manifest.Body = std::move(body);
        manifests.push_back(std::move(manifest));
    }
    for (PendingManifest& file : alongside)
        manifests.push_back(std::move(file));
    if (!arguments.DryRun && !WriteManifests(folder, manifests))
        return SealExitUnusable;
    ReportWritten(manifests, arguments, keptPolicy);
    return SealExitSuccess;
}

// Checks the PATH arguments and takes them into plan. SealExitSuccess or SealExitUnusable.
[[nodiscard]] int PlanGivenPaths(const SealArguments& arguments, ManifestPlan& plan)
{
    std::map<std::wstring, std::wstring> keys; // each key with the argument that gave it first
    RecordPathResolver resolver(plan.Root);
    for (const std::wstring& argument : arguments.Paths)
    {
        std::wstring path;
        std::wstring problem;
        if (!resolver.Resolve(argument, path, problem))
        {
            PrintError(JoinText({L"\"", argument, L"\" ", problem}));
            return SealExitUnusable;
        }
        if (path.size() > MaxManifestTextUnits)
        {
            PrintError(L"\"" + argument + L"\" is too long for a manifest");
            return SealExitUnusable;
        }
        const auto first = keys.emplace(MakeTrustKey(L"", path), argument);
        if (!first.second)
        {
            // Spellings that Windows opens as one file are one file, and the host has one key for it.
            PrintError(L"\"" + argument + L"\" is given twice (the host would only use its first record)" +
                       (first.first->second == argument
                            ? std::wstring()
                            : L": it names " + path + L", as \"" + first.first->second + L"\" does"));
            return SealExitUnusable;
        }
        plan.RecordPaths.push_back(path);
    }
    return SealExitSuccess;
}

// Takes the files that scan number scan of scans found into plan. false when the scan could not be
// completed, or when two files differ only in case (a case-sensitive file system): the host's key for
// both is one, and it checks one only.
[[nodiscard]] bool TakeScan(ScanSet& scans, size_t scan, ManifestPlan& plan)
{
    std::wstring problem;
    if (!scans.Take(scan, plan.RecordPaths, problem))
    {
        PrintError(L"cannot scan " + problem +
                   L"; nothing was written (--exclude leaves a file or folder out)");
        return false;
    }
    std::map<std::wstring, std::wstring> keys;
    for (const std::wstring& path : plan.RecordPaths)
    {
        const auto inserted = keys.emplace(MakeTrustKey(L"", path), path);
        if (!inserted.second)
        {
            PrintError(plan.Root + L": " + inserted.first->second + L" and " + path +
                       L" differ only in case, and the host checks only one of them; nothing was written");
            return false;
        }
    }
    return true;
}

// Finds the files of each scanned plan, with the limits of the same place, the files of them all
// looked at at once; the plans are taken in their order. false when a scan cannot be completed, or when
// two files of a plan differ only in case (a case-sensitive file system): the host's key for both is
// one, and it checks one only.
[[nodiscard]] bool PlanScans(std::vector<ManifestPlan>& plans, const std::vector<ScanLimits>& limits)
{
    ScanSet scans;
    for (size_t i = 0; i < plans.size(); ++i)
    {
        ScanFindings findings;
        findings.Measured = &plans[i].Measured;
        scans.Add(plans[i].Root, limits[i], findings); // numbered as the plans are
    }
    scans.Look();
    for (size_t i = 0; i < plans.size(); ++i)
    {
        if (!TakeScan(scans, i, plans[i]))
            return false;
    }
    return true;
}

// The patterns of the hall's policy file united with those given, and the policy file to write with the
// manifests when the patterns given add to it. SealExitSuccess, or SealExitUnusable for a policy file
// that cannot be read or a pattern it cannot hold.
[[nodiscard]] int PlanPolicy(const std::wstring& root, const std::vector<std::wstring>& given,
                             std::vector<PolicyPattern>& patterns, std::vector<PendingManifest>& policyFile)
{
    SealPolicy policy;
    std::wstring problem;
    if (!ReadSealPolicy(root, policy, problem))
    {
        PrintError(problem + L"; nothing was written (fix or delete it)");
        return SealExitUnusable;
    }
    patterns = UnitePatterns(policy, given);
    if (!PolicyNeedsWriting(patterns))
        return SealExitSuccess;
    for (const PolicyPattern& pattern : patterns)
    {
        if (pattern.Source == PatternSource::CommandLine && !PolicyCanHold(pattern.Text))
        {
            PrintError(L"--exclude \"" + pattern.Text + L"\" cannot be kept in " + root + SealPolicyName +
                       L" (empty, a line break, or a space or tab at an end); nothing was written");
            return SealExitUnusable;
        }
    }
    const std::string bytes = PolicyFileBytes(policy, patterns);
    PendingManifest file;
    file.Path = root + SealPolicyName;
    file.Stream.assign(bytes.begin(), bytes.end());
    file.RecordCount = patterns.size();
    file.Policy = true;
    policyFile.push_back(std::move(file));
    return SealExitSuccess;
}

// Adds to plans and limits a plan for each game whose folder the host finds, with the hall's exclusions
// and the folders of other games inside it left out. false, said on the standard error, when two games
// share a folder, or when a game's folder lies outside the hall (without --allow-game-outside-hall):
// a ConfPath= line must not make the tool scan and write wherever it points.
[[nodiscard]] bool PlanGames(const SealArguments& arguments, const HallLayout& layout,
                             const ScanLimits& hallLimits, std::vector<ManifestPlan>& plans,
                             std::vector<ScanLimits>& limits)
{
    for (const CheckedGame& game : layout.Games)
    {
        if (game.Dir.empty())
        {
            PrintError(L"warning: no ConfPath= line of config.ini names the folder of game \"" + game.Name +
                       L"\", so the host checks none of its files; no GameSeal.dat made for it");
            continue;
        }
        if (!game.Exists)
        {
            PrintError(L"warning: the folder " + game.Dir + L" of game \"" + game.Name +
                       L"\" does not exist; the host skips the game");
            continue;
        }
        for (const ManifestPlan& plan : plans)
        {
            if (SamePath(plan.Root, game.FullDir))
            {
                PrintError(L"games \"" + plan.Tag + L"\" and \"" + game.Name + L"\" share the folder " +
                           game.FullDir +
                           L", and one GameSeal.dat cannot carry both names; nothing was written");
                return false;
            }
        }
        if (!IsBelow(game.FullDir, layout.Root))
        {
            const std::wstring text = L"the folder " + game.FullDir + L" of game \"" + game.Name +
                                      L"\" lies outside the hall, so its GameSeal.dat would be written there";
            if (!arguments.AllowGameOutsideHall)
            {
                PrintError(text + L"; nothing was written (--allow-game-outside-hall seals it)");
                return false;
            }
            PrintError(L"warning: " + text + L"; sealing it all the same");
        }
        ManifestPlan plan;
        plan.Root = game.FullDir;
        plan.Tag = game.Name;
        plan.Out = game.FullDir + GameManifestName;
        ScanLimits gameLimits;
        gameLimits.Excludes = hallLimits.Excludes;
        for (const std::wstring& dir : layout.GameDirs)
        {
            if (!SamePath(dir, game.FullDir) && IsBelow(dir, game.FullDir))
                gameLimits.SkippedDirs.push_back(dir);
        }
        plans.push_back(plan);
        limits.push_back(gameLimits);
    }
    return true;
}

// Warns of each game folder below the hall that config.ini names but no game key does: neither manifest
// lists its files.
void WarnOfUncheckedGameDirs(const HallLayout& layout)
{
    for (const std::wstring& dir : layout.GameDirs)
    {
        const bool checked =
            std::any_of(layout.Games.begin(), layout.Games.end(), [&dir](const CheckedGame& game) {
                return !game.FullDir.empty() && SamePath(game.FullDir, dir);
            });
        if (!checked && IsBelow(dir, layout.Root))
            PrintError(L"warning: config.ini names the game folder " + dir + L", but no Game key of " +
                       L"AuxClientData.ini names its game: the host checks none of its files, and neither "
                       L"manifest lists them");
    }
}

// Writes a note of what recovery did on the standard error.
void SayAsNote(const std::wstring& text)
{
    PrintError(L"note: " + text);
}

// Takes the lock of folder into lock and settles what an interrupted run left there and beside files. A
// dry run takes no lock and changes nothing: it says whether a real run would find the folder busy
// (SealExitBusy) and what it would settle first. SealExitSuccess, SealExitBusy or SealExitUnusable.
[[nodiscard]] int TakeWriterLock(const SealArguments& arguments, const std::wstring& folder,
                                 const std::vector<std::wstring>& files, SealLock& lock)
{
    if (arguments.DryRun)
    {
        if (std::wstring holder; LockIsHeld(folder, holder))
        {
            PrintError(L"the hall is busy: " + holder + L" holds the lock " + folder + SealLockName);
            return SealExitBusy;
        }
        const Leftovers left = FindLeftovers(folder, files);
        const bool json = arguments.Format == SealFormat::Json;
        if (left.Journal)
        {
            const bool finish = left.Phase == JournalPhase::Committed;
            const std::wstring journal = folder + SealJournalName;
            PrintLine(json ? JsonObject()
                                 .Add(L"type", L"planned")
                                 .Add(L"kind", L"journal")
                                 .Add(L"file", journal)
                                 .Add(L"change", finish ? L"finish" : L"undo")
                                 .Text()
                           : ShownText(L"would first settle the interrupted run of " + journal +
                                       (finish ? L" (finish it)" : L" (undo it)")));
        }
        for (const std::wstring& file : left.Files)
            PrintLine(json ? JsonObject()
                                 .Add(L"type", L"planned")
                                 .Add(L"kind", L"leftover")
                                 .Add(L"file", file)
                                 .Add(L"change", L"remove")
                                 .Text()
                           : ShownText(L"would first remove the leftover " + file));
        return SealExitSuccess;
    }
    if (const int taken = lock.Take(folder); taken != SealExitSuccess)
        return taken;
    return Recover(folder, files, SayAsNote) ? SealExitSuccess : SealExitUnusable;
}

[[nodiscard]] int CreateHall(const SealArguments& arguments)
{
    const HallLayout layout = ReadHallLayout(*arguments.Hall);
    if (IsMissing(layout.Root))
    {
        PrintError(L"the hall folder " + layout.Root + L" does not exist");
        return SealExitUnusable;
    }
    if (layout.CheckSwitchedOff)
        PrintError(L"warning: the hall's trust check is switched off (Disable=1 or DisableSignCheck=1); "
                   L"sealing it all the same");
    // Held from before the policy file is read until the last file is in place, so that two runs never
    // share the beside-files, and neither loses what the other added to the policy file.
    SealLock lock;
    if (const int locked = TakeWriterLock(arguments, layout.Root, HallFiles(layout), lock);
        locked != SealExitSuccess)
        return locked;

    std::vector<PendingManifest> policyFile;
    std::vector<PolicyPattern> patterns;
    if (const int planned = PlanPolicy(layout.Root, arguments.Excludes, patterns, policyFile);
        planned != SealExitSuccess)
        return planned;

    std::vector<ManifestPlan> plans(1);
    plans[0].Root = layout.Root;
    plans[0].Tag = HallManifestTag;
    plans[0].Out = layout.Root + HallManifestName;
    ScanLimits hallLimits;
    hallLimits.SkippedDirs = layout.GameDirs;
    const ScanPatterns scanPatterns = ToScanPatterns(patterns, layout.Root + SealPolicyName);
    hallLimits.Excludes = scanPatterns.Excludes;
    std::vector<ScanLimits> limits = {hallLimits};
    if (!PlanGames(arguments, layout, hallLimits, plans, limits))
        return SealExitUnusable;
    WarnOfUncheckedGameDirs(layout);

    if (!PlanScans(plans, limits))
        return SealExitUnusable;
    WarnOfUnusedPatterns(hallLimits.Excludes, scanPatterns.Sources);
    const std::wstring keptPolicy =
        arguments.DryRun && policyFile.empty() && !IsMissing(layout.Root + SealPolicyName)
            ? layout.Root + SealPolicyName
            : std::wstring();
    return SealPlans(arguments, layout.Root, std::move(plans), std::move(policyFile), &layout.HostLibraries,
                     keptPolicy);
}
} // namespace

namespace
{
// Writes what repair did on the standard output, with JSON as a line of its own.
void SayOnOutput(const std::wstring& text)
{
    PrintLine(JsonOutput() ? JsonObject().Add(L"type", L"repaired").Add(L"message", text).Text()
                           : ShownText(text));
}

// Ends a repair that settled the hall (SealExitSuccess) or could not (SealExitDamaged): with JSON, the
// summary line every run that did what it was asked ends with.
[[nodiscard]] int EndRepair(int exitCode)
{
    if (JsonOutput())
        PrintLine(JsonObject()
                      .Add(L"type", L"summary")
                      .Add(L"warnings", static_cast<int64_t>(WarningCount()))
                      .Add(L"exitCode", static_cast<int64_t>(exitCode))
                      .Text());
    return exitCode;
}
} // namespace

int RunRepair(const SealArguments& arguments)
{
    const HallLayout layout = ReadHallLayout(*arguments.Hall);
    if (IsMissing(layout.Root))
    {
        PrintError(L"the hall folder " + layout.Root + L" does not exist");
        return SealExitUnusable;
    }
    SealLock lock;
    if (const int taken = lock.Take(layout.Root); taken != SealExitSuccess)
        return taken;
    const Leftovers left = FindLeftovers(layout.Root, HallFiles(layout));
    if (!left.Journal && left.Files.empty())
    {
        if (!JsonOutput())
            PrintLine(ShownText(L"nothing to repair in " + layout.Root));
        return EndRepair(SealExitSuccess);
    }
    return EndRepair(Recover(layout.Root, HallFiles(layout), SayOnOutput) ? SealExitSuccess
                                                                          : SealExitDamaged);
}

int RunCreate(const SealArguments& arguments)
{
    if (arguments.Hall)
        return CreateHall(arguments);

    ManifestPlan plan;
    plan.Tag = *arguments.Tag;
    const HallLayout layout = ReadHallLayout(*arguments.Dir);
    // A manifest of the hall's tag is the one the host loads from ROOT: it must hold the libraries the
    // host checks, as create --hall's does, however its files are chosen.
    const bool hallManifest = TagsEqual(plan.Tag.c_str(), HallManifestTag);
    if (arguments.Scan)
    {
        plan.Root = layout.Root;
        plan.Out = arguments.Out ? *arguments.Out : layout.Root + HallManifestName;
        if (IsMissing(plan.Root))
        {
            PrintError(L"the folder " + plan.Root + L" does not exist");
            return SealExitUnusable;
        }
        ScanLimits limits;
        limits.SkippedDirs = layout.GameDirs;
        for (const std::wstring& pattern : arguments.Excludes)
            limits.Excludes.emplace_back(pattern);
        std::vector<ManifestPlan> scanned(1);
        scanned[0] = std::move(plan);
        if (!PlanScans(scanned, {limits}))
            return SealExitUnusable;
        plan = std::move(scanned[0]);
        WarnOfUnusedPatterns(limits.Excludes, {});
    }
    else
    {
        plan.Root = *arguments.Dir;
        plan.Out = arguments.Out ? *arguments.Out : plan.Root + HallManifestName;
        plan.Explicit = true;
        if (const int planned = PlanGivenPaths(arguments, plan); planned != SealExitSuccess)
            return planned;
    }
    const std::vector<HostLibrary> hostLibraries =
        hallManifest ? HallManifestLibraries(layout) : std::vector<HostLibrary>();
    // A run into a hall's root takes the hall's lock, as create --hall does; a folder that is not there
    // has no files to seal, which the analysis says.
    SealLock lock;
    if (!IsMissing(layout.Root))
    {
        std::vector<std::wstring> files = HallFiles(layout);
        files.push_back(plan.Out);
        if (const int locked = TakeWriterLock(arguments, layout.Root, files, lock); locked != SealExitSuccess)
            return locked;
    }
    std::vector<ManifestPlan> plans;
    plans.push_back(std::move(plan));
    return SealPlans(arguments, layout.Root, std::move(plans), {}, hallManifest ? &hostLibraries : nullptr);
}

} // namespace RevuvIrez
