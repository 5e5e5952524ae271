// Finding the PE files below a folder by their content, for create --scan, --hall and verify --hall.
#pragma once

#include "ExcludePattern.h"

#include "manifest/FileTrustMatch.h" // FileMeasurement

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace RevuvIrez
{

// Where a scan does not look.
struct ScanLimits
{
    std::vector<std::wstring> SkippedDirs; // full paths of folders never entered (other manifests' games)
    std::vector<ExcludePattern> Excludes;  // matched against paths relative to the scanned folder
};

// What a scan may take as known of the files it finds, and what it learns of them besides their paths.
struct ScanFindings
{
    // Lookup keys (NormalizeTrustLookupKey of the full path) of files already read as PE files and
    // analysed: each is found without being opened again.
    const std::set<std::wstring>* KnownPE = nullptr;
    // When set, each PE file found gets here, under its path relative to the root, what MeasureFileTrust
    // gives for it, measured in the open that found it (a file that open could not measure is left out).
    std::map<std::wstring, FileMeasurement>* Measured = nullptr;
};

// Whether the file at path begins as a PE file does: "MZ", and "PE\0\0" at the offset the DOS header
// gives. false, with the reason in problem, when the file cannot be opened or read.
[[nodiscard]] bool LooksLikePEFile(const std::wstring& path, bool& isPE, std::wstring& problem);

// Appends to recordPaths the path, relative to root (a full path), of every PE file below root that
// the limits leave in, sorted by the UTF-16 code units of those paths, so that the same tree always
// gives the same order. Links to folders (reparse points) are not followed; each is named on the
// standard error. false, with the file or folder and the reason in problem, when anything below root
// cannot be listed or read: a scan that could miss a library stops.
// Each file is opened once, as the host's analyzer opens it, or where that is refused or cannot read
// it whole, again the way LooksLikePEFile opens it; every folder is listed first, then all their
// files are looked at on several threads at once, and taken in the listings' order.
[[nodiscard]] bool FindPEFiles(const std::wstring& root, const ScanLimits& limits,
                               std::vector<std::wstring>& recordPaths, std::wstring& problem,
                               const ScanFindings& findings = ScanFindings());

// Several scans of FindPEFiles made as one: Add each, Look once (the files of them all are looked at
// together), then Take each in the order its findings are wanted. A Take gives what FindPEFiles would
// have for that scan, and names its links to folders then. The folders may be listed ahead (List), even
// on another thread while the files that findings' KnownPE will hold are read: only Look asks it.
class ScanSet
{
public:
    ScanSet();
    ~ScanSet();
    ScanSet(const ScanSet&) = delete;
    ScanSet& operator=(const ScanSet&) = delete;

    // A scan of root; its number for Take. findings' sets and maps must outlive the set.
    size_t Add(const std::wstring& root, const ScanLimits& limits,
               const ScanFindings& findings = ScanFindings());
    // Lists every scan's folders, once.
    void List();
    // Lists every scan's folders unless List did, and looks at their files.
    void Look();
    // As FindPEFiles for the scan numbered scan.
    [[nodiscard]] bool Take(size_t scan, std::vector<std::wstring>& recordPaths, std::wstring& problem);

private:
    struct Scan;
    std::vector<std::unique_ptr<Scan>> Scans;
    bool Listed = false;
};

} // namespace RevuvIrez
