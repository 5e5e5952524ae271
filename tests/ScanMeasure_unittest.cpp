// The sealing tool's scan, which finds a file a PE file and measures it in one open: against the two
// readers it stands in for (LooksLikePEFile, and MeasureFileTrust as the host measures), on real
// libraries of the test build and on synthetic images whose headers or code section lie beyond the
// scan's first read; and the old way that a file someone writes is still found by.
#include "tools/seal/HallScan.h"
#include "tools/seal/KeyFolder.h"
#include "tools/seal/ScanMeasure.h"

#include "manifest/FileTrustMatch.h"
#include "trust/TrustLookupKey.h"
#include "util/UniqueHandle.h"

#include "SyntheticImage.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// The scan's first read; the cases place their bytes about its end.
constexpr uint32_t FirstRead = 64 * 1024;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The same section table as many times as it takes to reach past the first read from ntOffset.
std::vector<SyntheticSection> SectionsPast(uint32_t ntOffset)
{
    std::vector<SyntheticSection> sections((FirstRead - ntOffset) / 40 + 8, {".rdata", 0x40000040, 0x10});
    sections.back() = {".text", 0x60000020, 0x300, 0x5A};
    return sections;
}

TEST(ScanMeasure, FindsAndMeasuresAsLooksLikePEFileAndMeasureFileTrustDo)
{
    TempDir dir;
    Bytes cutCode = BuildImage({{".text", 0x60000020, 0x200, 0xCC, 0x100000}}); // raw data past the end
    Bytes dosOnly = BuildImage({{".text"}});
    Put32(dosOnly, 0x3C, 0x7FFFFFF0); // the NT headers far past the end of the file
    struct Row
    {
        std::string Name;
        Bytes Image;
    };
    std::vector<Row> rows = {
        {"code within the first read", BuildImage({{".text", 0x60000020, 0x2000, 0x11}})},
        // Held bytes first, then pieces of 256 KiB read on, the last one short.
        {"code from within the first read to far past it",
         BuildImage({{".text", 0x60000020, 0x96007, 0x22}, {".rdata", 0x40000040}})},
        {"code wholly past the first read",
         BuildImage({{".rdata", 0x40000040, FirstRead + 0x200, 0x01}, {".text", 0x60000020, 0x4001, 0x33}})},
        {"code ending right at the first read's end",
         BuildImage({{".text", 0x60000020, FirstRead - 0x400, 0x44}})},
        {"no code section", BuildImage({{".rdata", 0x40000040}})},
        {"code section past the end of the file", cutCode},
        // "PE\0\0" across the end of the first read, and wholly past it.
        {"NT signature across the first read's end", BuildImage({{".text"}}, 0x1234, 0x10B, FirstRead - 2)},
        {"NT headers past the first read", BuildImage({{".text"}}, 0x1234, 0x10B, FirstRead + 0x100)},
        {"section table across the first read's end",
         BuildImage(SectionsPast(FirstRead - 0x400), 0x1234, 0x10B, FirstRead - 0x400)},
        {"NT headers past the end of the file", dosOnly},
        {"MZ and no more", Text("MZ")},
        {"a text file", Text("not a library at all, and longer than a DOS header is: 0123456789abcdef")},
        {"an empty file", Bytes()},
    };
    // The test build's libraries: a plain one, a resource-only one, a 64-bit one (where the build has
    // a compiler for it).
    for (const wchar_t* library : {L"PESample.dll", L"ResourceOnly.dll", L"Wide64.dll"})
    {
        const std::wstring path = ExeDir() + L"\\" + library;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
            library == std::wstring(L"PESample.dll"))
            rows.push_back({Narrow(library), ReadBytes(path)});
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        const std::wstring path = dir / L"file.bin";
        WriteBytes(path, row.Image);
        bool isPE = false;
        std::wstring problem;
        ASSERT_TRUE(LooksLikePEFile(path, isPE, problem)) << Narrow(problem);
        FileMeasurement expected;
        const bool measurable = MeasureFileTrust(path.c_str(), expected);

        ScannedFile scanned;
        ASSERT_TRUE(ScanAndMeasure(path, /* measure */ true, scanned));
        EXPECT_EQ(isPE, scanned.IsPE);
        EXPECT_EQ(isPE && measurable, scanned.Measured);
        if (scanned.Measured)
        {
            EXPECT_EQ(expected.EntryPoint, scanned.Measurement.EntryPoint);
            EXPECT_EQ(0, std::memcmp(expected.Digest, scanned.Measurement.Digest, sizeof(expected.Digest)));
        }
        ScannedFile looked;
        ASSERT_TRUE(ScanAndMeasure(path, /* measure */ false, looked));
        EXPECT_EQ(isPE, looked.IsPE);
        EXPECT_FALSE(looked.Measured);
    }
}

// A file that another handle holds: the scan's open as the analyzer's is refused while a writer is let
// in, and the file is found the old way and left to be measured later; one that lets no reader in
// stops the scan as before.
TEST(ScanMeasure, AFileHeldOpenIsFoundTheOldWayOrStopsTheScan)
{
    const Bytes library = ReadBytes(ExeDir() + L"\\PESample.dll");
    struct Row
    {
        const char* Name;
        DWORD Access; // of the handle that holds b.dll
        DWORD Share;
        bool Found;
    } rows[] = {
        {"held for reading, readers let in", GENERIC_READ, FILE_SHARE_READ, true},
        {"held for writing, everyone let in", GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"held for reading, no one let in", GENERIC_READ, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        TempDir root;
        for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"})
            WriteBytes(root / name, library);
        WriteBytes(root / L"notes.txt", Text("no library"));
        const UniqueHandle held(CreateFileW((root / L"b.dll").c_str(), row.Access, row.Share, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        const bool analyzerOpens = row.Access == GENERIC_READ && (row.Share & FILE_SHARE_READ) != 0;
        ScannedFile scanned;
        EXPECT_EQ(analyzerOpens, ScanAndMeasure(root / L"b.dll", /* measure */ true, scanned));

        std::vector<std::wstring> found;
        std::wstring problem;
        std::map<std::wstring, FileMeasurement> measured;
        ScanFindings findings;
        findings.Measured = &measured;
        EXPECT_EQ(row.Found, FindPEFiles(root.Path(), ScanLimits(), found, problem, findings))
            << Narrow(problem);
        if (!row.Found)
        {
            EXPECT_NE(std::wstring::npos, problem.find(L"held open by another process")) << Narrow(problem);
            continue;
        }
        EXPECT_EQ((std::vector<std::wstring>{L"a.dll", L"b.dll", L"c.dll"}), found);
        EXPECT_EQ(1u, measured.count(L"a.dll"));
        EXPECT_EQ(analyzerOpens ? 1u : 0u, measured.count(L"b.dll"));
        EXPECT_EQ(1u, measured.count(L"c.dll"));
        EXPECT_EQ(0u, measured.count(L"notes.txt"));
    }
}

// Files a scan is told are known PE files are found without being read: one that is no PE file at all
// is found all the same, since the records' check has read it already.
TEST(ScanMeasure, KnownFilesAreFoundWithoutBeingRead)
{
    TempDir root;
    WriteBytes(root / L"Known.bin", Text("no library, but known as one"));
    WriteBytes(root / L"other.bin", Text("no library"));
    const std::set<std::wstring> known = {NormalizeTrustLookupKey(root.Path() + L"\\Known.bin")};
    ScanFindings findings;
    findings.KnownPE = &known;
    std::vector<std::wstring> found;
    std::wstring problem;
    ASSERT_TRUE(FindPEFiles(root.Path(), ScanLimits(), found, problem, findings)) << Narrow(problem);
    EXPECT_EQ(std::vector<std::wstring>{L"Known.bin"}, found);
}

// Scans made as one set, their folders listed before the known files are: each scan is taken as if it
// had been made alone, with the files known by the time of the look left unread, and a scan that stops
// stops only itself.
TEST(ScanMeasure, ScansOfOneSetAreTakenAsEachAlone)
{
    const Bytes library = ReadBytes(ExeDir() + L"\\PESample.dll");
    TempDir first;
    TempDir second;
    TempDir third;
    for (const std::wstring& path :
         {first / L"a.dll", first / L"Sub\\b.dll", second / L"c.dll", third / L"d.dll", third / L"e.dll"})
    {
        CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
        WriteBytes(path, library);
    }
    WriteBytes(first / L"notes.txt", Text("no library"));
    WriteBytes(third / L"Known.bin", Text("no library, but known as one"));
    // d.dll lets no reader in: the third scan stops at it, as it does alone.
    const UniqueHandle held(CreateFileW((third / L"d.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    std::set<std::wstring> known; // filled after the listing, as verify fills it from the records' check
    std::map<std::wstring, FileMeasurement> measured[3];
    ScanSet scans;
    const std::wstring roots[] = {first.Path(), second.Path(), third.Path()};
    for (size_t i = 0; i < 3; ++i)
    {
        ScanFindings findings;
        findings.KnownPE = &known;
        findings.Measured = &measured[i];
        EXPECT_EQ(i, scans.Add(roots[i], ScanLimits(), findings));
    }
    scans.List();
    known = {NormalizeTrustLookupKey(first.Path() + L"\\a.dll"),
             NormalizeTrustLookupKey(third.Path() + L"\\Known.bin")};
    scans.Look();

    std::vector<std::wstring> found[3];
    std::wstring problem[3];
    const bool taken[] = {scans.Take(0, found[0], problem[0]), scans.Take(1, found[1], problem[1]),
                          scans.Take(2, found[2], problem[2])};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        std::vector<std::wstring> alone;
        std::wstring aloneProblem;
        std::map<std::wstring, FileMeasurement> aloneMeasured;
        ScanFindings findings;
        findings.KnownPE = &known;
        findings.Measured = &aloneMeasured;
        EXPECT_EQ(FindPEFiles(roots[i], ScanLimits(), alone, aloneProblem, findings), taken[i]);
        EXPECT_EQ(alone, found[i]);
        EXPECT_EQ(aloneProblem, problem[i]);
        EXPECT_EQ(aloneMeasured.size(), measured[i].size());
    }
    EXPECT_TRUE(taken[0]);
    EXPECT_EQ((std::vector<std::wstring>{L"Sub\\b.dll", L"a.dll"}), found[0]);
    EXPECT_EQ(0u, measured[0].count(L"a.dll")); // known by the look: not read
    EXPECT_EQ(1u, measured[0].count(L"Sub\\b.dll"));
    EXPECT_TRUE(taken[1]);
    EXPECT_EQ(std::vector<std::wstring>{L"c.dll"}, found[1]);
    EXPECT_FALSE(taken[2]);
    EXPECT_NE(std::wstring::npos, problem[2].find(L"d.dll")) << Narrow(problem[2]);
}

// A file opened under its lower-cased key relative to its folder's handle is the one CreateFileW opens
// under the whole key, with the same sharing; every key that open cannot stand in for is left to the
// caller.
TEST(ScanMeasure, AKeyOpenedBelowItsFolderIsTheFileCreateFileWOpens)
{
    const Bytes library = ReadBytes(ExeDir() + L"\\PESample.dll");
    TempDir root;
    CreateDirectoryW((root / L"Sub").c_str(), nullptr);
    WriteBytes(root / L"Sub\\Lib.dll", library);
    const std::wstring folder = NormalizeTrustLookupKey(root.Path() + L"\\Sub");
    const KeyFolder opened(folder);
    const std::wstring key = folder + L"\\lib.dll";

    {
        const UniqueHandle relative = opened.OpenFile(key);
        ASSERT_TRUE(relative);
        ScannedFile measured;
        ASSERT_TRUE(MeasureOpenedFile(relative.get(), /* measure */ true, measured));
        ScannedFile expected;
        ASSERT_TRUE(ScanAndMeasure(key, /* measure */ true, expected));
        ASSERT_TRUE(measured.Measured);
        EXPECT_EQ(expected.Measurement.EntryPoint, measured.Measurement.EntryPoint);
        EXPECT_EQ(0, std::memcmp(expected.Measurement.Digest, measured.Measurement.Digest, 16));
        // Readers only are let in while it is open, as with the analyzer's own open.
        EXPECT_FALSE(UniqueHandle(CreateFileW(key.c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        EXPECT_TRUE(UniqueHandle(CreateFileW(key.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    }

    // Files that are there, but not under a key the folder's open stands in for.
    WriteBytes(root / L"Lib.dll", library);
    CreateDirectoryW((root / L"Sub\\x").c_str(), nullptr);
    WriteBytes(root / L"Sub\\x\\Lib.dll", library);
    const std::wstring longName = std::wstring(240, L'a') + L".dll";
    WriteBytes(L"\\\\?\\" + root.Path() + L"\\Sub\\" + longName, library);
    const struct
    {
        const char* Name;
        std::wstring Key;
    } left[] = {
        {"a missing file", folder + L"\\none.dll"},
        {"below another folder", NormalizeTrustLookupKey(root.Path()) + L"\\lib.dll"},
        {"a name CreateFileW parts further", folder + L"\\x/lib.dll"},
        {"longer than CreateFileW takes", folder + L"\\" + longName},
        {"the folder itself", folder},
    };
    for (const auto& row : left)
    {
        SCOPED_TRACE(row.Name);
        EXPECT_FALSE(opened.OpenFile(row.Key));
    }
    EXPECT_FALSE(KeyFolder(folder + L"\\missing").OpenFile(folder + L"\\missing\\lib.dll"));
    // A file that someone writes is refused, as CreateFileW refuses it.
    const UniqueHandle writer(CreateFileW((root / L"Sub\\Lib.dll").c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(UniqueHandle(CreateFileW(key.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr)));
    EXPECT_FALSE(opened.OpenFile(key));
}

} // namespace
