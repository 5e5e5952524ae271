// Timing of the integrity manifests' two costs, printed side by side from one run:
//   1. LoadManifest for manifests of 25,000 and 100,000 records, run alternately, with the growth from
//      one to the other, where its time goes (reading and decrypting against putting the records into
//      the table), and the peak working set of a process that loads the larger one;
//   2. the trust check's measurement of a library with a 64 MiB code section (CPEAnalyze and the
//      digest, as MeasureFileTrust does it), run alternately with ComputeMd5 alone on the same bytes
//      already in memory.
//
//   ManifestBench.exe [--dir FOLDER] [--runs N] [--baseline OTHER_MANIFESTBENCH_EXE]
//
// The manifests and the library are written into a fresh folder below FOLDER (by default %TEMP%) and
// removed afterwards. Every figure is the median of N runs (21 unless told), with the files in the
// system's cache. The peak working set comes from a second process, started as
// "ManifestBench.exe --load FOLDER", that does nothing but load the manifest in FOLDER.
//
// With --baseline, the same program of another build (one that has --load) loads each manifest in a
// process of its own, in turn with this build's: the two processes' times from start to end and their
// loads' times, the medians and the ratios of this build to the other, side by side.
#include "Median.h"
#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h" // HallManifestName, HallManifestTag
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "manifest/Md5.h"
#include "tools/seal/SealRandom.h"
#include "util/IgnoreResult.h"
#include "util/ModuleFileName.h"
#include "util/BoundedText.h" // PathCapacity
#include "util/UniqueHandle.h"

#include <windows.h>

#include <psapi.h> // GetProcessMemoryInfo

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace RevuvIrez;

namespace
{

constexpr uint32_t CodeSectionSize = 64u * 1024 * 1024;
constexpr uint32_t CodeSectionStart = 0x400;
constexpr int DefaultRuns = 21;

double Seconds()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

[[nodiscard]] bool WriteWhole(const std::wstring& path, const uint8_t* bytes, size_t size)
{
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, /* dwShareMode */ 0,
                                        /* lpSecurityAttributes */ nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL,
                                        /* hTemplateFile */ nullptr));
    if (!file)
        return false;
    while (size > 0)
    {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes, chunk, &written, /* lpOverlapped */ nullptr) || written != chunk)
            return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

// A hall-like manifest of count records, sealed under the build's key.
[[nodiscard]] bool WriteManifest(const std::wstring& path, int count)
{
    std::vector<ManifestRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        ManifestRecord& record = records[static_cast<size_t>(i)];
        wchar_t text[64] = {};
        // Fits: each name has 35 characters.
        IgnoreResult(_snwprintf_s(text, 64, _TRUNCATE, L"Games\\Game%04d\\Bin\\Module%06d.dll", i % 1000, i));
        record.Path = text;
        record.EntryPoint = 0x1000u + static_cast<uint32_t>(i);
        for (int b = 0; b < 16; ++b)
            record.Digest[b] = static_cast<uint8_t>(i * 31 + b);
    }
    // Sealed in a shuffled order, so that insertion does not get sorted input for free.
    for (size_t i = records.size(); i > 1; --i)
        std::swap(records[i - 1], records[(i * 2654435761u) % i]);
    std::vector<uint8_t> body;
    std::vector<uint8_t> stream;
    SealNoise noise;
    return BuildManifestBody(HallManifestTag, ManifestVersion, records, body) && MakeSealNoise(noise) &&
           EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, noise, stream) &&
           WriteWhole(path, stream.data(), stream.size());
}

// A PE image whose only section is a .text of CodeSectionSize bytes of varied content.
std::vector<uint8_t> MakeLargeLibrary()
{
    constexpr uint32_t NtOffset = 0x80;
    constexpr uint32_t Optional = NtOffset + 0x18;
    constexpr uint32_t Table = Optional + 0xE0;
    std::vector<uint8_t> image(CodeSectionStart + static_cast<size_t>(CodeSectionSize), 0);
    auto put16 = [&](uint32_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
    image[0] = 'M';
    image[1] = 'Z';
    put32(0x3C, NtOffset);
    put32(NtOffset, 0x00004550);
    put16(NtOffset + 4, 0x014C);
    put16(NtOffset + 6, 1);
    put16(NtOffset + 20, 0xE0);
    put16(Optional, 0x10B);
    put32(Optional + 0x10, 0x1000);
    std::memcpy(&image[Table], ".text", 5);
    put32(Table + 0x08, CodeSectionSize);
    put32(Table + 0x0C, 0x1000);
    put32(Table + 0x10, CodeSectionSize);
    put32(Table + 0x14, CodeSectionStart);
    put32(Table + 0x24, 0x60000020);
    uint32_t state = 0x12345678;
    for (size_t i = CodeSectionStart; i < image.size(); i += 4)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::memcpy(&image[i], &state, 4);
    }
    return image;
}

// One LoadManifest into a fresh table; the table's destruction is not timed.
double LoadOnce(const std::wstring& dir, size_t expectedRecords, bool& ok)
{
    FileTrustTable table;
    const double start = Seconds();
    const int result = LoadManifest(dir.c_str(), HallManifestName, HallManifestTag, table);
    const double elapsed = Seconds() - start;
    ok = ok && result == 0 && table.Size() == expectedRecords;
    return elapsed;
}

// The two halves of one load: the file read and decrypted, then its records put into a fresh table.
void LoadInHalves(const std::wstring& dir, double& decryptSeconds, double& tableSeconds, bool& ok)
{
    const std::wstring path = dir + HallManifestName;
    std::unique_ptr<uint8_t[]> body;
    int32_t length = 0;
    const double start = Seconds();
    ok = ok && ReadManifestFile(path.c_str(), ManifestKey, body, length) == ManifestFileRead::Decrypted;
    const double decrypted = Seconds();
    FileTrustTable table;
    ok = ok && ReadManifestBodyIntoTable(body.get(), length, dir.c_str(), HallManifestTag, table) ==
                   ManifestLoad::Loaded;
    const double end = Seconds();
    decryptSeconds = decrypted - start;
    tableSeconds = end - decrypted;
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.PeakWorkingSetSize;
}

// The child's side: prints the peak working set before and after one load in bytes, the records loaded
// and the load's time in microseconds.
int ChildLoad(const std::wstring& dir)
{
    const size_t before = PeakWorkingSet();
    FileTrustTable table;
    const double start = Seconds();
    const int result = LoadManifest(dir.c_str(), HallManifestName, HallManifestTag, table);
    const double elapsed = Seconds() - start;
    const size_t after = PeakWorkingSet();
    printf("%u %u %u %u\n", static_cast<unsigned>(before), static_cast<unsigned>(after),
           static_cast<unsigned>(table.Size()), static_cast<unsigned>(elapsed * 1e6));
    return result == 0 ? 0 : 1;
}

// What a child that loaded a manifest reported, and the time of its whole process.
struct ChildRun
{
    size_t PeakBefore = 0;
    size_t PeakAfter = 0;
    size_t Records = 0;
    double LoadSeconds = 0;
    double ProcessSeconds = 0; // from before CreateProcess to the end of the process
};

// This program's own path, or empty.
std::wstring SelfPath()
{
    wchar_t self[PathCapacity] = {};
    return ReadModuleFileName(/* module */ nullptr, self, PathCapacity) ? std::wstring(self) : std::wstring();
}

// Starts program as "--load dir" and reads the child's line; false when it could not be had.
[[nodiscard]] bool RunChildLoad(const std::wstring& program, const std::wstring& dir, ChildRun& run)
{
    if (program.empty())
        return false;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), /* lpSecurityDescriptor */ nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    const UniqueHandle reader(readEnd);
    UniqueHandle writer(writeEnd);
    // The child gets the write end only.
    IgnoreResult(SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0));
    std::wstring commandLine = L"\"" + program + L"\" --load \"" + dir + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const double start = Seconds();
    if (!CreateProcessW(program.c_str(), &commandLine[0], /* lpProcessAttributes */ nullptr,
                        /* lpThreadAttributes */ nullptr,
                        /* bInheritHandles */ TRUE, /* dwCreationFlags */ 0, /* lpEnvironment */ nullptr,
                        /* lpCurrentDirectory */ nullptr, &startup, &process))
        return false;
    const UniqueHandle processOwner(process.hProcess);
    const UniqueHandle threadOwner(process.hThread);
    writer.reset(); // so that the read below ends when the child does
    std::string line;
    char chunk[128];
    DWORD got = 0;
    while (ReadFile(reader.get(), chunk, sizeof(chunk), &got, /* lpOverlapped */ nullptr) && got > 0)
        line.append(chunk, got);
    DWORD exitCode = 1;
    unsigned values[4] = {};
    if (WaitForSingleObject(processOwner.get(), INFINITE) != WAIT_OBJECT_0)
        return false;
    run.ProcessSeconds = Seconds() - start;
    if (!GetExitCodeProcess(processOwner.get(), &exitCode) || exitCode != 0 ||
        sscanf(line.c_str(), "%u %u %u %u", &values[0], &values[1], &values[2], &values[3]) != 4)
        return false;
    run.PeakBefore = values[0];
    run.PeakAfter = values[1];
    run.Records = values[2];
    run.LoadSeconds = values[3] / 1e6;
    return true;
}

std::wstring MakeWorkDir(const std::wstring& base)
{
    std::wstring root = base;
    if (root.empty())
    {
        wchar_t temp[MAX_PATH] = {};
        IgnoreResult(GetTempPathW(MAX_PATH, temp)); // an empty result puts the folder below the current one
        root = temp;
    }
    if (!root.empty() && root.back() == L'\\')
        root.pop_back();
    const std::wstring dir = root + L"\\ManifestBench_" + std::to_wstring(GetCurrentProcessId());
    // A failure shows in the writes.
    IgnoreResult(CreateDirectoryW(dir.c_str(), /* lpSecurityAttributes */ nullptr));
    return dir;
}

// The loads of count records in dir by this program and by baseline, each in a process of its own, in
// turn and the first of each pair changing from pair to pair; prints one line of medians and ratios.
// false when a child failed or loaded another count.
[[nodiscard]] bool CompareWithBaseline(const std::wstring& baseline, const std::wstring& dir, int count,
                                       int runs)
{
    const std::wstring self = SelfPath();
    std::vector<double> load[2];
    std::vector<double> process[2];
    std::vector<double> loadRatio;
    std::vector<double> processRatio;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i)
    {
        ChildRun run[2];
        for (int turn = 0; turn < 2; ++turn)
        {
            const int which = (i + turn) % 2; // 0 this build, 1 the baseline
            ok = ok && RunChildLoad(which == 0 ? self : baseline, dir, run[which]) &&
                 run[which].Records == static_cast<size_t>(count);
        }
        for (int which = 0; which < 2; ++which)
        {
            load[which].push_back(run[which].LoadSeconds * 1000);
            process[which].push_back(run[which].ProcessSeconds * 1000);
        }
        loadRatio.push_back(run[0].LoadSeconds / run[1].LoadSeconds);
        processRatio.push_back(run[0].ProcessSeconds / run[1].ProcessSeconds);
    }
    if (!ok)
    {
        fprintf(stderr, "a loading process failed or loaded another count than %d\n", count);
        return false;
    }
    printf("%10d %10.2f %10.2f %7.3f %11.2f %10.2f %7.3f\n", count, Median(load[0]), Median(load[1]),
           Median(loadRatio), Median(process[0]), Median(process[1]), Median(processRatio));
    return true;
}

// The manifest side; false when a load gave another result or record count than it should.
[[nodiscard]] bool BenchManifests(const std::wstring& work, int runs, const std::wstring& baseline)
{
    constexpr int Small = 25000;
    constexpr int Large = 100000;
    const std::wstring smallDir = work + L"\\hall" + std::to_wstring(Small);
    const std::wstring largeDir = work + L"\\hall" + std::to_wstring(Large);
    IgnoreResult(CreateDirectoryW(smallDir.c_str(), nullptr)); // a failure shows in the writes
    IgnoreResult(CreateDirectoryW(largeDir.c_str(), nullptr));
    bool ok = WriteManifest(smallDir + HallManifestName, Small) &&
              WriteManifest(largeDir + HallManifestName, Large);
    if (!ok)
    {
        fprintf(stderr, "cannot write the manifests\n");
        return false;
    }

    std::vector<double> small;
    std::vector<double> large;
    std::vector<double> decrypt;
    std::vector<double> table;
    IgnoreResult(LoadOnce(largeDir, Large, ok)); // a first run that fills the cache and the heap
    for (int i = 0; i < runs; ++i)
    {
        small.push_back(LoadOnce(smallDir, Small, ok));
        large.push_back(LoadOnce(largeDir, Large, ok));
        double decryptSeconds = 0;
        double tableSeconds = 0;
        LoadInHalves(largeDir, decryptSeconds, tableSeconds, ok);
        decrypt.push_back(decryptSeconds);
        table.push_back(tableSeconds);
    }
    ChildRun peak;
    const bool peakOk = RunChildLoad(SelfPath(), largeDir, peak) && peak.Records == Large;

    const double smallMs = Median(small) * 1000;
    const double largeMs = Median(large) * 1000;
    printf("LoadManifest, medians of %d alternating runs, file in cache\n", runs);
    printf("%10s %12s %14s\n", "records", "ms", "records/s");
    printf("%10d %12.2f %14.0f\n", Small, smallMs, Small / smallMs * 1000);
    printf("%10d %12.2f %14.0f\n", Large, largeMs, Large / largeMs * 1000);
    printf("growth from %d to %d records: x%.2f\n", Small, Large, largeMs / smallMs);
    printf("%d records in two halves: read and decrypt %.2f ms, records into the table %.2f ms\n", Large,
           Median(decrypt) * 1000, Median(table) * 1000);
    if (peakOk)
        printf("peak working set of a process loading %d records: %.1f MiB (%.1f MiB before the load, "
               "+%.1f MiB)\n",
               Large, peak.PeakAfter / 1048576.0, peak.PeakBefore / 1048576.0,
               (peak.PeakAfter - peak.PeakBefore) / 1048576.0);
    else
        printf("peak working set of a process loading %d records: not measured\n", Large);
    if (!baseline.empty())
    {
        printf("\nOne load in a process of its own, this build against %ls, medians of %d pairs in turn\n"
               "(ratio: the median of the pairs' ratios, this build / baseline)\n",
               baseline.c_str(), runs);
        printf("%10s %10s %10s %7s %11s %10s %7s\n", "records", "load ms", "baseline", "ratio", "process ms",
               "baseline", "ratio");
        ok = CompareWithBaseline(baseline, smallDir, Small, runs) && ok;
        ok = CompareWithBaseline(baseline, largeDir, Large, runs) && ok;
    }
    for (const std::wstring& dir : {smallDir, largeDir})
    {
        // Leftovers in the temporary folder do no harm.
        IgnoreResult(DeleteFileW((dir + HallManifestName).c_str()));
        IgnoreResult(RemoveDirectoryW(dir.c_str()));
    }
    if (!ok)
        fprintf(stderr, "LoadManifest gave another result or record count than it should\n");
    return ok && peakOk;
}

// The file check side; false when the two ways disagree.
[[nodiscard]] bool BenchFileCheck(const std::wstring& work, int runs)
{
    const std::wstring path = work + L"\\Large.dll";
    const std::vector<uint8_t> image = MakeLargeLibrary();
    if (!WriteWhole(path, image.data(), image.size()))
    {
        fprintf(stderr, "cannot write the large library\n");
        return false;
    }
    const uint8_t* code = image.data() + CodeSectionStart;
    bool ok = true;
    FileMeasurement measured;
    uint8_t digest[16] = {};
    std::vector<double> file;
    std::vector<double> memory;
    std::vector<double> ratios;
    IgnoreResult(MeasureFileTrust(path.c_str(), measured)); // a first run that fills the cache
    for (int i = 0; i < runs; ++i)
    {
        const double start = Seconds();
        ok = MeasureFileTrust(path.c_str(), measured) && ok;
        const double between = Seconds();
        ComputeMd5(digest, code, static_cast<int>(CodeSectionSize));
        const double end = Seconds();
        ok = ok && std::memcmp(measured.Digest, digest, sizeof(digest)) == 0 && measured.EntryPoint == 0x1000;
        file.push_back(between - start);
        memory.push_back(end - between);
        ratios.push_back((between - start) / (end - between));
    }
    const double fileSeconds = Median(file);
    const double memorySeconds = Median(memory);
    const double megabytes = CodeSectionSize / 1e6;
    printf("\nCode section of %u bytes (%.0f MiB), medians of %d alternating runs, file in cache\n",
           CodeSectionSize, CodeSectionSize / 1048576.0, runs);
    printf("%-44s %10s %10s\n", "", "ms", "MB/s");
    printf("%-44s %10.1f %10.1f\n", "MeasureFileTrust (CPEAnalyze + digest)", fileSeconds * 1000,
           megabytes / fileSeconds);
    printf("%-44s %10.1f %10.1f\n", "ComputeMd5 of the same bytes in memory", memorySeconds * 1000,
           megabytes / memorySeconds);
    printf("ratio file check / digest in memory: %.3f (median of the pairs' ratios %.3f)\n",
           fileSeconds / memorySeconds, Median(ratios));
    IgnoreResult(DeleteFileW(path.c_str())); // a leftover in the temporary folder does no harm
    if (!ok)
        fprintf(stderr, "the two ways gave different digests or entry points\n");
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--load")
        return ChildLoad(argv[2]);
    std::wstring base;
    std::wstring baseline;
    int runs = DefaultRuns;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring option = argv[i];
        if (option == L"--dir" && i + 1 < argc)
            base = argv[++i];
        else if (option == L"--runs" && i + 1 < argc && _wtoi(argv[i + 1]) > 0)
            runs = _wtoi(argv[++i]);
        else if (option == L"--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else
        {
            fwprintf(stderr, L"usage: ManifestBench [--dir FOLDER] [--runs N] [--baseline OTHER_EXE]\n");
            return 2;
        }
    }
    const std::wstring work = MakeWorkDir(base);
    const bool manifestsOk = BenchManifests(work, runs, baseline);
    const bool fileCheckOk = BenchFileCheck(work, runs);
    IgnoreResult(RemoveDirectoryW(work.c_str())); // a leftover in the temporary folder does no harm
    return manifestsOk && fileCheckOk ? 0 : 1;
}
