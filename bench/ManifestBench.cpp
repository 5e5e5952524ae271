// Timing of the integrity manifests' two costs, printed in one run:
//   1. LoadManifest for manifests of 1,000, 10,000 and 100,000 records, with the growth from size to size;
//   2. CPEAnalyze plus ComputeMd5 on a library with a 64 MiB code section, against ComputeMd5 alone on
//      the same bytes already in memory.
//
//   ManifestBench.exe [--dir FOLDER]
//
// The manifests and the library are written into a fresh folder below FOLDER (by default %TEMP%) and
// removed afterwards. Every figure is the best of several runs, with the files in the system's cache.
#include "manifest/Md5.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"
#include "manifest/PEAnalyze.h"
#include "tools/seal/SealRandom.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace RevuvIrez;

namespace
{

constexpr uint32_t CodeSectionSize = 64u * 1024 * 1024;

double Seconds()
{
    static LARGE_INTEGER frequency = [] {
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
    const UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    bool ok = true;
    while (ok && size > 0)
    {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        DWORD written = 0;
        ok = WriteFile(file.get(), bytes, chunk, &written, nullptr) && written == chunk;
        bytes += chunk;
        size -= chunk;
    }
    return ok;
}

// A hall-like manifest of count records, sealed under the build's key.
[[nodiscard]] bool WriteManifest(const std::wstring& path, int count)
{
    std::vector<ManifestRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        wchar_t text[64] = {};
        (void)_snwprintf_s(text, 64, _TRUNCATE, L"Games\\Game%04d\\Bin\\Module%06d.dll", i % 1000, i); // fits
        records[static_cast<size_t>(i)].Path = text;
        records[static_cast<size_t>(i)].EntryPoint = 0x1000u + static_cast<uint32_t>(i);
        for (int b = 0; b < 16; ++b)
            records[static_cast<size_t>(i)].Digest[b] = static_cast<uint8_t>(i * 31 + b);
    }
    // Seal in a shuffled order, so that insertion does not get sorted input for free.
    for (size_t i = records.size(); i > 1; --i)
        std::swap(records[i - 1], records[(i * 2654435761u) % i]);
    std::vector<uint8_t> body;
    std::vector<uint8_t> stream;
    SealNoise noise;
    return BuildManifestBody(L"RevuvIrez", ManifestVersion, records, body) && MakeSealNoise(noise) &&
           EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, noise, stream) &&
           WriteWhole(path, stream.data(), stream.size());
}

// A PE file whose only section is a .text of CodeSectionSize bytes of varied content.
[[nodiscard]] bool WriteLargeLibrary(const std::wstring& path)
{
    constexpr uint32_t NtOffset = 0x80;
    constexpr uint32_t Optional = NtOffset + 0x18;
    constexpr uint32_t Table = Optional + 0xE0;
    constexpr uint32_t RawStart = 0x400;
    std::vector<uint8_t> image(RawStart + static_cast<size_t>(CodeSectionSize), 0);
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
    put32(Table + 0x14, RawStart);
    put32(Table + 0x24, 0x60000020);
    uint32_t state = 0x12345678;
    for (size_t i = RawStart; i < image.size(); i += 4)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::memcpy(&image[i], &state, 4);
    }
    return WriteWhole(path, image.data(), image.size());
}

double BestOf(int runs, double (*once)(void*), void* context)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, once(context));
    return best;
}

struct LoadContext
{
    std::wstring Dir;
    size_t Records = 0;
    int Result = 0;
};

double LoadOnce(void* context)
{
    auto* load = static_cast<LoadContext*>(context);
    FileTrustTable table;
    const double start = Seconds();
    load->Result = LoadManifest(load->Dir.c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", table);
    const double elapsed = Seconds() - start;
    load->Records = table.size();
    return elapsed;
}

struct AnalyzeContext
{
    std::wstring Path;
    int Length = 0;
    uint8_t Digest[16] = {};
};

double AnalyzeOnce(void* context)
{
    auto* analyze = static_cast<AnalyzeContext*>(context);
    const double start = Seconds();
    {
        const CPEAnalyze analyzer(analyze->Path);
        int length = 0;
        const uint8_t* code = analyzer.IsValid() ? analyzer.FindCodeSection(length) : nullptr;
        ComputeMd5(analyze->Digest, code, code != nullptr ? length : 0);
        analyze->Length = code != nullptr ? length : -1;
    }
    return Seconds() - start;
}

struct DigestContext
{
    const uint8_t* Bytes = nullptr;
    int Length = 0;
    uint8_t Digest[16] = {};
};

double DigestOnce(void* context)
{
    auto* digest = static_cast<DigestContext*>(context);
    const double start = Seconds();
    ComputeMd5(digest->Digest, digest->Bytes, digest->Length);
    return Seconds() - start;
}

std::wstring MakeWorkDir(const std::wstring& base)
{
    std::wstring root = base;
    if (root.empty())
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root = temp;
    }
    if (!root.empty() && root.back() == L'\\')
        root.pop_back();
    const std::wstring dir = root + L"\\ManifestBench_" + std::to_wstring(GetCurrentProcessId());
    (void)CreateDirectoryW(dir.c_str(), nullptr); // one that cannot be made fails the first write
    return dir;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring base;
    if (argc == 3 && std::wstring(argv[1]) == L"--dir")
        base = argv[2];
    else if (argc != 1)
    {
        fwprintf(stderr, L"usage: ManifestBench [--dir FOLDER]\n");
        return 2;
    }
    const std::wstring work = MakeWorkDir(base);
    int exitCode = 0;

    printf("LoadManifest (best of 5 runs, file in cache)\n");
    printf("%10s %12s %14s %10s\n", "records", "ms", "records/s", "growth");
    double previous = 0;
    for (int count : {1000, 10000, 100000})
    {
        LoadContext load;
        load.Dir = work + L"\\hall" + std::to_wstring(count);
        (void)CreateDirectoryW(load.Dir.c_str(), nullptr); // one that cannot be made fails the write
        if (!WriteManifest(load.Dir + L"\\RevuvIrezSeal.dat", count))
        {
            fprintf(stderr, "cannot write the manifest of %d records\n", count);
            exitCode = 1;
            break;
        }
        const double seconds = BestOf(5, LoadOnce, &load);
        if (load.Result != 0 || load.Records != static_cast<size_t>(count))
        {
            fprintf(stderr, "LoadManifest gave %d with %u records\n", load.Result,
                    static_cast<unsigned>(load.Records));
            exitCode = 1;
        }
        char growth[32] = "-";
        if (previous > 0)
            snprintf(growth, sizeof(growth), "x%.2f", seconds / previous);
        printf("%10d %12.3f %14.0f %10s\n", count, seconds * 1000, count / seconds, growth);
        previous = seconds;
        // Cleanup: what cannot be removed stays in the temporary folder.
        (void)DeleteFileW((load.Dir + L"\\RevuvIrezSeal.dat").c_str());
        (void)RemoveDirectoryW(load.Dir.c_str());
    }

    AnalyzeContext analyze;
    analyze.Path = work + L"\\Large.dll";
    if (!WriteLargeLibrary(analyze.Path))
    {
        fprintf(stderr, "cannot write the large library\n");
        exitCode = 1;
    }
    else
    {
        const double analyzeSeconds = BestOf(3, AnalyzeOnce, &analyze);
        const CPEAnalyze held(analyze.Path);
        DigestContext digest;
        digest.Bytes = held.FindCodeSection(digest.Length);
        const double digestSeconds = BestOf(3, DigestOnce, &digest);
        if (analyze.Length != static_cast<int>(CodeSectionSize) || digest.Bytes == nullptr ||
            std::memcmp(analyze.Digest, digest.Digest, 16) != 0)
        {
            fprintf(stderr, "the two ways gave different digests or spans\n");
            exitCode = 1;
        }
        const double megabytes = CodeSectionSize / 1e6;
        printf("\nCode section of %u bytes (%.0f MiB), best of 3 runs, file in cache\n", CodeSectionSize,
               CodeSectionSize / 1048576.0);
        printf("%-34s %10s %10s\n", "", "ms", "MB/s");
        printf("%-34s %10.1f %10.1f\n", "CPEAnalyze + ComputeMd5 (file)", analyzeSeconds * 1000,
               megabytes / analyzeSeconds);
        printf("%-34s %10.1f %10.1f\n", "ComputeMd5 alone (in memory)", digestSeconds * 1000,
               megabytes / digestSeconds);
        printf("ratio (analyze + digest) / digest alone: %.2f\n", analyzeSeconds / digestSeconds);
        (void)DeleteFileW(analyze.Path.c_str()); // cleanup, as above
    }
    (void)RemoveDirectoryW(work.c_str());
    return exitCode;
}
