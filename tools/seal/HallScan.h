// Finding the PE files below a folder by their content, for create --scan, --hall and verify --hall.
#pragma once

#include "ExcludePattern.h"

#include "manifest/FileTrustMatch.h" // FileMeasurement

#include <map>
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
// it whole, again the way LooksLikePEFile opens it; the files of a folder are looked at on several
// threads at once, and taken in the listing's order.
[[nodiscard]] bool FindPEFiles(const std::wstring& root, const ScanLimits& limits,
                               std::vector<std::wstring>& recordPaths, std::wstring& problem,
                               const ScanFindings& findings = ScanFindings());

} // namespace RevuvIrez
