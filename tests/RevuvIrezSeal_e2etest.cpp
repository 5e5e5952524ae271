// The installed sealing tool run as a process: create, dump and verify on real halls in temporary
// folders, the host's loader on what it writes, and its answers to bad input.
#include "manifest/FileTrustMatch.h"
#include "manifest/ManifestCipher.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"
#include "manifest/PEImage.h"
#include "tools/seal/HexText.h"

#include "util/TextPass.h"

#include "ManifestVectors.h"
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;
using namespace SealTesting;

namespace
{

using ManifestVectors::FromHex;
using ManifestVectors::VectorFileHex;

// The vectors' key as the tool's --key takes it.
const std::wstring VectorKeyText = Widen(ManifestVectors::VectorKeyHex);

std::string DigestHex(const uint8_t (&digest)[16])
{
    return Narrow(FormatHex(digest, 16));
}

std::string EntryHex(uint32_t entryPoint)
{
    char text[16];
    snprintf(text, sizeof(text), "%08x", entryPoint);
    return text;
}

class RevuvIrezSealTest : public SealHallFixture
{
protected:
    void SetUp() override
    {
        // Two real libraries in a small hall, one of them below a folder written with capitals.
        CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", HallDir / L"Bin\\Render.DLL");
        ASSERT_TRUE(MeasureFileTrust((HallDir / L"Common\\Scribo.dll").c_str(), Scribo));
        ASSERT_TRUE(MeasureFileTrust((HallDir / L"Bin\\Render.DLL").c_str(), Render));
    }

    SealRun Create()
    {
        return Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin/Render.DLL");
    }

    FileMeasurement Scribo; // the two libraries as the host measures them
    FileMeasurement Render;
};

TEST_F(RevuvIrezSealTest, CreateThenDumpThenVerifyAnIntactAndATamperedHall)
{
    const SealRun created = Create();
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    ASSERT_TRUE(FileExists(Manifest()));

    // The host's loader reads what the tool wrote, under the build's key.
    FileTrustTable table;
    ASSERT_EQ(0, LoadManifest(HallDir.Path().c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", table));
    const std::wstring lowerHall = LowerAsciiLetters(HallDir.Path());
    ASSERT_EQ(2u, table.Size());
    const FileTrustRecord* scriboLoaded = table.Find(lowerHall + L"\\common\\scribo.dll");
    const FileTrustRecord* renderLoaded = table.Find(lowerHall + L"\\bin\\render.dll");
    ASSERT_NE(nullptr, scriboLoaded);
    ASSERT_NE(nullptr, renderLoaded);
    EXPECT_EQ(Scribo.EntryPoint, scriboLoaded->ExpectedEntryPoint);
    EXPECT_EQ(DigestHex(Scribo.Digest), DigestHex(scriboLoaded->ExpectedDigest));
    EXPECT_EQ(DigestHex(Render.Digest), DigestHex(renderLoaded->ExpectedDigest));

    const SealRun dumped = Tool.Run(L"dump --file \"" + Manifest() + L"\"");
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    const std::vector<std::string> expected = {
        "tag: RevuvIrez",
        "version: 1",
        "count: 2",
        EntryHex(Scribo.EntryPoint) + " " + DigestHex(Scribo.Digest) + " Common\\Scribo.dll",
        EntryHex(Render.EntryPoint) + " " + DigestHex(Render.Digest) + " Bin\\Render.DLL",
    };
    EXPECT_EQ(expected, dumped.Out);

    SealRun verified = Tool.Run(L"verify --dir " + Hall());
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((std::vector<std::string>{"OK Common\\Scribo.dll <host library>", "OK Bin\\Render.DLL"}),
              verified.Out);

    // A copy of the hall with one library changed inside its code and the other one gone.
    TempDir copy;
    CopyTree(HallDir.Path(), copy.Path());
    Bytes scribo = ReadBytes(copy / L"Common\\Scribo.dll");
    const PEImageLayout layout = AnalyzePEImage(scribo.data(), scribo.size());
    ASSERT_TRUE(layout.HasCodeSection);
    scribo[layout.CodeOffset + layout.CodeLength / 2] ^= 0x01;
    WriteBytes(copy / L"Common\\Scribo.dll", scribo);
    ASSERT_TRUE(DeleteFileW((copy / L"Bin\\Render.DLL").c_str()));
    verified = Tool.Run(L"verify --dir \"" + copy.Path() + L"\"");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_EQ(
        (std::vector<std::string>{"MISMATCH Common\\Scribo.dll <host library>", "MISSING Bin\\Render.DLL"}),
        verified.Out);

    // A file that is no longer a PE file, and the manifest under a path of its own.
    WriteText(copy / L"Bin\\Render.DLL", "not a library any more");
    CopyFileTo(Manifest(), copy / L"elsewhere\\hall.dat");
    ASSERT_TRUE(DeleteFileW((copy / L"RevuvIrezSeal.dat").c_str()));
    verified = Tool.Run(L"verify --dir \"" + copy.Path() + L"\" --file \"" + (copy / L"elsewhere\\hall.dat") +
                        L"\"");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_EQ((std::vector<std::string>{"MISMATCH Common\\Scribo.dll <host library>",
                                        "ANALYZE-FAILED Bin\\Render.DLL"}),
              verified.Out);
}

TEST_F(RevuvIrezSealTest, TheManifestsOfOtherKeysAndTagsAndTheIndependentVector)
{
    // Sealed under another deployment's key: readable only with that key.
    const SealRun created =
        Tool.Run(L"create --dir " + Hall() + L" --tag Chess --out \"" + (HallDir / L"GameSeal.dat") +
                 L"\" --key " + VectorKeyText + L" Common\\Scribo.dll");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    const std::wstring game = L"\"" + (HallDir / L"GameSeal.dat") + L"\"";
    // Under another key the manifest cannot be decrypted, as the host could not: damage, as to the host.
    EXPECT_EQ(1u, Tool.Run(L"dump --file " + game).ExitCode);
    EXPECT_EQ(0u, Tool.Run(L"dump --file " + game + L" --key " + VectorKeyText).ExitCode);
    EXPECT_EQ(1u,
              Tool.Run(L"verify --dir " + Hall() + L" --file " + game + L" --key " + VectorKeyText).ExitCode)
        << "the tag RevuvIrez is expected unless --tag says otherwise";
    const SealRun verified =
        Tool.Run(L"verify --dir " + Hall() + L" --file " + game + L" --tag CHESS --key " + VectorKeyText);
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(std::vector<std::string>{"OK Common\\Scribo.dll"}, verified.Out);

    // The vector made by an independent implementation.
    const Bytes vector = FromHex(VectorFileHex);
    WriteBytes(HallDir / L"vector.dat", vector);
    const SealRun dumped =
        Tool.Run(L"dump --file \"" + (HallDir / L"vector.dat") + L"\" --key=" + VectorKeyText);
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    const std::vector<std::string> expected = {
        "tag: RevuvIrez",
        "version: 1",
        "count: 2",
        "00001234 e58e208bd90a29985b5708aca348da95 Common\\Scribo.dll",
        "00405060 9e5f0bb330344d580b9e30d338d6ab6d Bin\\Render3D.DLL",
    };
    EXPECT_EQ(expected, dumped.Out);
}

TEST_F(RevuvIrezSealTest, DumpOfABodyThatEndsEarlyPrintsTheRecordsBeforeIt)
{
    std::vector<ManifestRecord> records(2);
    records[0].Path = L"a.dll";
    records[0].EntryPoint = 0x10;
    records[1].Path = L"b.dll";
    records[1].EntryPoint = 0x20;
    Bytes body;
    ASSERT_TRUE(BuildManifestBody(L"RevuvIrez", 1, records, body));
    body[body.size() - 2 * (2 + 10 + 4 + 16) - 4] = 3; // the count says 3
    Bytes stream;
    ASSERT_TRUE(EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, SealNoise(),
                                    stream));
    WriteBytes(HallDir / L"short.dat", stream);
    const SealRun dumped = Tool.Run(L"dump --file \"" + (HallDir / L"short.dat") + L"\"");
    EXPECT_EQ(1u, dumped.ExitCode);
    const std::vector<std::string> expected = {
        "tag: RevuvIrez",
        "version: 1",
        "count: 3",
        "00000010 00000000000000000000000000000000 a.dll",
        "00000020 00000000000000000000000000000000 b.dll",
    };
    EXPECT_EQ(expected, dumped.Out);
    EXPECT_NE(std::string::npos, dumped.Err.find("2 of 3 records")) << dumped.Err;
}

TEST_F(RevuvIrezSealTest, PathsWithLineEndsEscapesAndBidiControlsForgeNoLine)
{
    // A crafted manifest: any bytes may stand in a record's path, and each is printed in its own line.
    std::vector<ManifestRecord> records(4);
    records[0].Path = L"Common\\Scribo.dll";
    records[0].EntryPoint = Scribo.EntryPoint;
    std::copy(std::begin(Scribo.Digest), std::end(Scribo.Digest), records[0].Digest);
    records[1].Path = L"x.dll\r\nfake: OK y.dll";
    records[2].Path = L"\x1b[2J\x1b[31mred.dll\x9b";
    records[3].Path = L"a\x202e"
                      L"lld.exe\x2066";
    Bytes body;
    ASSERT_TRUE(BuildManifestBody(L"Revuv\nIrez", 1, records, body));
    Bytes stream;
    ASSERT_TRUE(EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, SealNoise(),
                                    stream));
    WriteBytes(Manifest(), stream);
    const std::string zeros(32, '0');
    const std::string scribo = EntryHex(Scribo.EntryPoint) + " " + DigestHex(Scribo.Digest) + " ";
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        DWORD ExitCode;
        std::vector<std::string> Out;
    } cases[] = {
        {"dump",
         L"dump --file " + Quoted(Manifest()),
         0,
         {"tag: Revuv<U+000A>Irez", "version: 1", "count: 4", scribo + "Common\\Scribo.dll",
          "00000000 " + zeros + " x.dll<U+000D><U+000A>fake: OK y.dll",
          "00000000 " + zeros + " <U+001B>[2J<U+001B>[31mred.dll<U+009B>",
          "00000000 " + zeros + " a<U+202E>lld.exe<U+2066>"}},
        {"verify",
         L"verify --dir " + Hall() + L" --tag \"Revuv\nIrez\"",
         1,
         {"OK Common\\Scribo.dll", "UNREACHABLE x.dll<U+000D><U+000A>fake: OK y.dll",
          "UNREACHABLE <U+001B>[2J<U+001B>[31mred.dll<U+009B>", "MISSING a<U+202E>lld.exe<U+2066>"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(c.ExitCode, run.ExitCode) << run.Err;
        EXPECT_EQ(c.Out, run.Out);
        // Every line of the standard error is one of the tool's, and no control reaches either stream:
        // a CR only ends a line, and no ESC, CSI or bidi control is left in one.
        std::vector<std::string> lines = SplitLines(run.Err);
        for (const std::string& line : lines)
            EXPECT_EQ(0u, line.rfind("RevuvIrezSeal: ", 0)) << line;
        lines.insert(lines.end(), run.Out.begin(), run.Out.end());
        for (const std::string& line : lines)
        {
            const size_t cr = line.find('\r');
            EXPECT_TRUE(cr == std::string::npos || cr + 1 == line.size()) << line;
            EXPECT_EQ(std::string::npos, line.find_first_of("\x1b\t")) << line;
            EXPECT_FALSE(Contains(line, "\xe2\x80\xae") || Contains(line, "\xe2\x81\xa6")) << line;
            EXPECT_FALSE(Contains(line, "\xc2\x9b")) << line;
        }
    }
}

TEST_F(RevuvIrezSealTest, BadInputGivesAClearMessageAndWritesNothing)
{
    // A manifest already there survives every failed create.
    WriteText(Manifest(), "the previous manifest");
    const struct
    {
        const char* Name;
        std::wstring Arguments;
        DWORD ExitCode;
        const char* Message;
    } cases[] = {
        {"no command", L"", 2, "no command"},
        {"unknown command", L"seal", 2, "unknown command"},
        {"no --dir", L"create --tag RevuvIrez a.dll", 2, "--dir"},
        {"no --tag", L"create --dir " + Hall() + L" Common\\Scribo.dll", 2, "--tag"},
        {"no path", L"create --dir " + Hall() + L" --tag RevuvIrez", 2, "PATH"},
        {"missing value", L"create --dir " + Hall() + L" --tag", 2, "needs a value"},
        {"unknown option", L"create --dir " + Hall() + L" --tag RevuvIrez --force Common\\Scribo.dll", 2,
         "--force"},
        {"bad key", L"create --dir " + Hall() + L" --tag RevuvIrez --key 1234 Common\\Scribo.dll", 2,
         "32 hexadecimal"},
        {"absolute path",
         L"create --dir " + Hall() + L" --tag RevuvIrez \"" + (HallDir / L"Common\\Scribo.dll") + L"\"", 2,
         "not a path of a file below"},
        {"path climbing out", L"create --dir " + Hall() + L" --tag RevuvIrez ..\\Scribo.dll", 2,
         "not a path of a file below"},
        {"path given twice",
         L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll common\\SCRIBO.dll", 2,
         "given twice"},
        {"missing file", L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin\\Gone.dll", 2,
         "no such file"},
        {"not a PE file", L"create --dir " + Hall() + L" --tag RevuvIrez RevuvIrezSeal.dat", 2,
         "not a readable PE file"},
        {"dump without --file", L"dump", 2, "--file"},
        {"dump of a missing file", L"dump --file \"" + (HallDir / L"none.dat") + L"\"", 1, "cannot read"},
        {"dump of a file that is no manifest", L"dump --file \"" + Manifest() + L"\"", 1, "cannot decrypt"},
        {"verify without a manifest", L"verify --dir \"" + (HallDir / L"Bin") + L"\"", 1, "cannot read"},
        {"path for dump", L"dump --file x.dat extra", 2, "unexpected argument"},
        {"--hall with --dir", L"create --hall " + Hall() + L" --dir " + Hall(), 2, "exclude each other"},
        {"--hall with --tag", L"create --hall " + Hall() + L" --tag RevuvIrez", 2, "takes no --tag"},
        {"--hall with a path", L"create --hall " + Hall() + L" Common\\Scribo.dll", 2, "takes no PATH"},
        {"--scan with a path", L"create --dir " + Hall() + L" --tag RevuvIrez --scan Common\\Scribo.dll", 2,
         "takes no PATH"},
        {"--exclude without a scan",
         L"create --dir " + Hall() + L" --tag RevuvIrez --exclude x Common\\Scribo.dll", 2,
         "--exclude goes with"},
        {"--exclude for verify --dir", L"verify --dir " + Hall() + L" --exclude x", 2, "--exclude goes with"},
        {"flag with a value", L"create --dir " + Hall() + L" --tag RevuvIrez --scan=yes", 2,
         "takes no value"},
        {"flag twice", L"create --dir " + Hall() + L" --tag RevuvIrez --scan --scan", 2, "given twice"},
        {"--strict for create", L"create --dir " + Hall() + L" --tag RevuvIrez --strict a.dll", 2,
         "unknown option --strict"},
        {"unknown format", L"dump --file x.dat --format xml", 2, "text or json"},
        {"--hall that does not exist", L"create --hall \"" + (HallDir / L"none") + L"\"", 2,
         "does not exist"},
        {"path list missing", L"create --dir " + Hall() + L" --tag RevuvIrez @" + (HallDir / L"none.txt"), 2,
         "cannot be read"},
        {"verify --hall without a hall manifest", L"verify --hall \"" + (HallDir / L"Bin") + L"\"", 1,
         "cannot read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const SealRun run = Tool.Run(c.Arguments);
        EXPECT_EQ(c.ExitCode, run.ExitCode);
        EXPECT_NE(std::string::npos, run.Err.find(c.Message)) << run.Err;
        EXPECT_EQ("the previous manifest", ReadText(Manifest()));
    }
    EXPECT_FALSE(FileExists(Manifest() + L".partial"));

    const SealRun help = Tool.Run(L"--help");
    EXPECT_EQ(0u, help.ExitCode);
    std::string text;
    for (const std::string& line : help.Out)
        text += line + "\n";
    // clang-format off
    const char* const words[] = {
        "create --dir ROOT --tag TAG", "dump --file FILE", "verify --dir ROOT", "--key HEX32",
        "ANALYZE-FAILED", "0  success", "--scan", "create --hall ROOT", "verify --hall ROOT", "--exclude PATTERN",
        "@LIST", "--deterministic", "--strict", "--format json", "UNLISTED", "UNPROTECTED", "MANIFEST-FAILED",
        "MISMATCH", "MISSING", "GAME-NOT-FOUND", "GAME-FOLDER-MISSING", "Exit 1", "Exit 2", "--format text",
        "{\"schema\":\"revuvirez-seal/1\",\"type\":\"run\"", "\"summary\"", "DisableSignCheck", "FILE.partial",
        "CHECK-OFF", "--allow-unsealed-host-library", "<host library>", "\"host\":true",
        "UNREACHABLE", "EMPTY", "ENCLOSING-HALL", "--allow-game-outside-hall",
    };
    // clang-format on
    for (const char* word : words)
        EXPECT_NE(std::string::npos, text.find(word)) << word;
}

TEST_F(RevuvIrezSealTest, DeterministicSealsOfTheSameFilesAreByteIdenticalAndRandomOnesDiffer)
{
    const auto seal = [this](const std::wstring& out, const std::wstring& options,
                             const std::wstring& paths) {
        const SealRun run = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez --out \"" +
                                     (HallDir / out) + L"\" " + options + L" " + paths);
        EXPECT_EQ(0u, run.ExitCode) << run.Err;
        return ReadBytes(HallDir / out);
    };
    const std::wstring both = L"Common\\Scribo.dll Bin\\Render.DLL";
    const Bytes first = seal(L"first.dat", L"--deterministic", both);
    const Bytes second = seal(L"second.dat", L"--deterministic", both);
    const Bytes random1 = seal(L"random1.dat", L"", both);
    const Bytes random2 = seal(L"random2.dat", L"", both);
    const Bytes other = seal(L"other.dat", L"--deterministic", L"Common\\Scribo.dll");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_NE(random1, random2);
    EXPECT_NE(first, random1);
    EXPECT_EQ(first.size(), random1.size());

    // Each decrypts to the same records, as the host reads them.
    for (const wchar_t* name : {L"\\first.dat", L"\\random1.dat"})
    {
        SCOPED_TRACE(Narrow(name));
        FileTrustTable table;
        EXPECT_EQ(0, LoadManifest(HallDir.Path().c_str(), name, L"RevuvIrez", table));
        EXPECT_EQ(2u, table.Size());
    }
    // The plain first block holds the header byte, then the padding and the salt (and the body's first
    // bytes when the padding is short): derived from the body, they differ between two bodies.
    uint8_t firstBlock[8];
    uint8_t otherBlock[8];
    DecryptBlock(first.data(), ManifestKey, firstBlock);
    DecryptBlock(other.data(), ManifestKey, otherBlock);
    EXPECT_NE(Bytes(firstBlock + 1, firstBlock + 8), Bytes(otherBlock + 1, otherBlock + 8));
}

TEST_F(RevuvIrezSealTest, PathListsInUtf8AndUtf16GiveTheirPathsInOrder)
{
    // A Cyrillic name as well, which only a decoded list can carry.
    CopyFileTo(Library(), HallDir / L"Bin\\\x0416\x0436.dll");
    const std::string utf8 = "Bin/Render.DLL\r\n\r\nBin\\\xd0\x96\xd0\xb6.dll\r\n";
    const std::string utf16 = std::string("\xff\xfe"
                                          "C\0o\0m\0m\0o\0n\0\\\0S\0c\0r\0i\0b\0o\0.\0d\0l\0l\0\n\0",
                                          2 + 2 * 18);
    WriteText(HallDir / L"list8.txt", "\xef\xbb\xbf" + utf8);
    WriteText(HallDir / L"list16.txt", utf16);
    const SealRun created =
        Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez @" + (HallDir / L"list16.txt") + L" @" +
                 (HallDir / L"list8.txt") + L" -- @literal.dll");
    EXPECT_EQ(2u, created.ExitCode) << "a path behind -- is a path, also one with @";
    EXPECT_NE(std::string::npos, created.Err.find("@literal.dll: no such file")) << created.Err;

    WriteText(HallDir / L"list8.txt", utf8);
    const SealRun sealed = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez @" +
                                    (HallDir / L"list16.txt") + L" @" + (HallDir / L"list8.txt"));
    ASSERT_EQ(0u, sealed.ExitCode) << sealed.Err;
    const SealRun verified = Tool.Run(L"verify --dir " + Hall());
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((std::vector<std::string>{"OK Common\\Scribo.dll <host library>", "OK Bin\\Render.DLL",
                                        "OK Bin\\\xd0\x96\xd0\xb6.dll"}),
              verified.Out);

    WriteText(HallDir / L"bad.txt", std::string("B\0i\0n\0", 6));
    const SealRun bad = Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez @" + (HallDir / L"bad.txt"));
    EXPECT_EQ(2u, bad.ExitCode);
    EXPECT_NE(std::string::npos, bad.Err.find("UTF-16 needs its byte-order mark")) << bad.Err;
}

TEST_F(RevuvIrezSealTest, JsonLinesCarryEveryFieldAndNameEachFileExactly)
{
    // A path with a non-ASCII name and a character outside the BMP (a surrogate pair in UTF-16).
    const std::wstring odd = L"Bin\\\x4e2d\x6587 \xd83d\xde00.dll";
    CopyFileTo(Library(), HallDir / odd);
    ASSERT_EQ(0u,
              Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll \"" + odd + L"\"")
                  .ExitCode);

    const SealRun dumped = Tool.Run(L"dump --file \"" + Manifest() + L"\" --format json");
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    // The run's line, the head, the two records and the summary.
    ASSERT_EQ(5u, dumped.Out.size());
    EXPECT_EQ((std::map<std::string, std::wstring>{
                  {"schema", L"revuvirez-seal/1"}, {"type", L"run"}, {"command", L"dump"}}),
              ParseJsonLine(dumped.Out[0]));
    const auto head = ParseJsonLine(dumped.Out[1]);
    EXPECT_EQ((std::map<std::string, std::wstring>{
                  {"type", L"head"}, {"tag", L"RevuvIrez"}, {"version", L"1"}, {"count", L"2"}}),
              head);
    const auto record = ParseJsonLine(dumped.Out[3]);
    EXPECT_EQ(L"record", record.at("type"));
    EXPECT_EQ(odd, record.at("path"));
    EXPECT_EQ(Widen(EntryHex(Scribo.EntryPoint)), record.at("entryPoint"));
    EXPECT_EQ(32u, record.at("digest").size());
    EXPECT_EQ((std::map<std::string, std::wstring>{
                  {"type", L"summary"}, {"records", L"2"}, {"failures", L"0"}, {"exitCode", L"0"}}),
              ParseJsonLine(dumped.Out[4]));

    DamageCode(HallDir / odd);
    const SealRun verified = Tool.Run(L"verify --dir " + Hall() + L" --format json");
    EXPECT_EQ(1u, verified.ExitCode);
    ASSERT_EQ(4u, verified.Out.size());
    EXPECT_EQ(L"verify", ParseJsonLine(verified.Out[0]).at("command"));
    const auto ok = ParseJsonLine(verified.Out[1]);
    EXPECT_EQ((std::map<std::string, std::wstring>{{"type", L"file"},
                                                   {"tag", L"RevuvIrez"},
                                                   {"status", L"OK"},
                                                   {"counts", L"fine"},
                                                   {"path", L"Common\\Scribo.dll"},
                                                   {"file", HallDir / L"Common\\Scribo.dll"},
                                                   {"host", L"true"}}),
              ok);
    const auto mismatch = ParseJsonLine(verified.Out[2]);
    EXPECT_EQ(L"MISMATCH", mismatch.at("status"));
    EXPECT_EQ(L"failure", mismatch.at("counts"));
    EXPECT_EQ(HallDir / odd, mismatch.at("file"));
    EXPECT_EQ((std::map<std::string, std::wstring>{{"type", L"summary"},
                                                   {"files", L"2"},
                                                   {"ok", L"1"},
                                                   {"warnings", L"0"},
                                                   {"failures", L"1"},
                                                   {"exitCode", L"1"}}),
              ParseJsonLine(verified.Out[3]));
    EXPECT_TRUE(verified.Err.empty()) << verified.Err;
}

} // namespace
