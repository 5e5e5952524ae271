// The installed sealing tool run as a process: create, dump and verify on real halls in temporary
// folders, the host's loader on what it writes, and its answers to bad input.
#include "manifest/FileTrustMatch.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"
#include "manifest/PEImage.h"
#include "tools/seal/HexText.h"

#include "util/TextPass.h"

#include "ManifestVectors.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

using Bytes = std::vector<uint8_t>;
using ManifestVectors::FromHex;
using ManifestVectors::VectorFileHex;

// The vectors' key as the tool's --key takes it.
const std::wstring VectorKeyText = Widen(ManifestVectors::VectorKeyHex);

struct SealRun
{
    DWORD ExitCode = 0;
    std::vector<std::string> Out; // UTF-8 lines, without their CR
    std::string Err;
};

// Runs the installed tool with its standard output and error sent to files.
class SealTool
{
public:
    SealRun Run(const std::wstring& arguments)
    {
        // Fresh files for every run: the previous child's copies of its handles may outlive it briefly.
        const std::wstring runNumber = std::to_wstring(++Runs);
        ProcessOptions options;
        options.Arguments = arguments;
        options.StandardOutput = Dir / (L"out" + runNumber + L".txt");
        options.StandardError = Dir / (L"err" + runNumber + L".txt");
        SealRun run;
        run.ExitCode = RunToEnd(StagedHallDir() + L"\\RevuvIrezSeal.exe", options);
        for (std::string line : SplitLines(ReadText(options.StandardOutput)))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            run.Out.push_back(line);
        }
        run.Err = ReadText(options.StandardError);
        return run;
    }

private:
    TempDir Dir;
    int Runs = 0;
};

std::string DigestHex(const FileTrustRecord& record)
{
    return Narrow(FormatHex(record.ExpectedDigest, 16));
}

std::string EntryHex(const FileTrustRecord& record)
{
    char text[16];
    snprintf(text, sizeof(text), "%08x", record.ExpectedEntryPoint);
    return text;
}

class RevuvIrezSealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two real libraries in a small hall, one of them below a folder written with capitals.
        CopyFileTo(ExeDir() + L"\\PESample.dll", HallDir / L"Common\\Scribo.dll");
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", HallDir / L"Bin\\Render.DLL");
        ASSERT_EQ(1, MeasureFileTrust((HallDir / L"Common\\Scribo.dll").c_str(), ScriboRecord));
        ASSERT_EQ(1, MeasureFileTrust((HallDir / L"Bin\\Render.DLL").c_str(), RenderRecord));
    }

    // The hall's folder, quoted for a command line.
    std::wstring Hall() const { return L"\"" + HallDir.Path() + L"\""; }
    std::wstring Manifest() const { return HallDir / L"RevuvIrezSeal.dat"; }

    SealRun Create()
    {
        return Tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin/Render.DLL");
    }

    TempDir HallDir;
    SealTool Tool;
    FileTrustRecord ScriboRecord;
    FileTrustRecord RenderRecord;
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
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(ScriboRecord.ExpectedEntryPoint,
              table.at(lowerHall + L"\\common\\scribo.dll").ExpectedEntryPoint);
    EXPECT_EQ(DigestHex(ScriboRecord), DigestHex(table.at(lowerHall + L"\\common\\scribo.dll")));
    EXPECT_EQ(DigestHex(RenderRecord), DigestHex(table.at(lowerHall + L"\\bin\\render.dll")));

    const SealRun dumped = Tool.Run(L"dump --file \"" + Manifest() + L"\"");
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    const std::vector<std::string> expected = {
        "tag: RevuvIrez",
        "version: 1",
        "count: 2",
        EntryHex(ScriboRecord) + " " + DigestHex(ScriboRecord) + " Common\\Scribo.dll",
        EntryHex(RenderRecord) + " " + DigestHex(RenderRecord) + " Bin\\Render.DLL",
    };
    EXPECT_EQ(expected, dumped.Out);

    SealRun verified = Tool.Run(L"verify --dir " + Hall());
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((std::vector<std::string>{"OK Common\\Scribo.dll", "OK Bin\\Render.DLL"}), verified.Out);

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
    EXPECT_EQ((std::vector<std::string>{"MISMATCH Common\\Scribo.dll", "MISSING Bin\\Render.DLL"}),
              verified.Out);

    // A file that is no longer a PE file, and the manifest under a path of its own.
    WriteText(copy / L"Bin\\Render.DLL", "not a library any more");
    CopyFileTo(Manifest(), copy / L"elsewhere\\hall.dat");
    ASSERT_TRUE(DeleteFileW((copy / L"RevuvIrezSeal.dat").c_str()));
    verified = Tool.Run(L"verify --dir \"" + copy.Path() + L"\" --file \"" + (copy / L"elsewhere\\hall.dat") +
                        L"\"");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_EQ((std::vector<std::string>{"MISMATCH Common\\Scribo.dll", "ANALYZE-FAILED Bin\\Render.DLL"}),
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
    EXPECT_EQ(2u, Tool.Run(L"dump --file " + game).ExitCode);
    EXPECT_EQ(0u, Tool.Run(L"dump --file " + game + L" --key " + VectorKeyText).ExitCode);
    EXPECT_EQ(2u,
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
    ASSERT_EQ(1, BuildManifestBody(L"RevuvIrez", 1, records, body));
    body[body.size() - 2 * (2 + 10 + 4 + 16) - 4] = 3; // the count says 3
    Bytes stream;
    ASSERT_EQ(1, EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, SealNoise(),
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
        {"missing file", L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin\\Gone.dll", 1,
         "no such file"},
        {"not a PE file", L"create --dir " + Hall() + L" --tag RevuvIrez RevuvIrezSeal.dat", 1,
         "not a readable PE file"},
        {"dump without --file", L"dump", 2, "--file"},
        {"dump of a missing file", L"dump --file \"" + (HallDir / L"none.dat") + L"\"", 2, "cannot read"},
        {"dump of a file that is no manifest", L"dump --file \"" + Manifest() + L"\"", 2, "cannot decrypt"},
        {"verify without a manifest", L"verify --dir \"" + (HallDir / L"Bin") + L"\"", 2, "cannot read"},
        {"path for dump", L"dump --file x.dat extra", 2, "unexpected argument"},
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
    for (const char* word : {"create --dir ROOT --tag TAG", "dump --file FILE", "verify --dir ROOT",
                             "--key HEX32", "ANALYZE-FAILED", "Exit 0"})
        EXPECT_NE(std::string::npos, text.find(word)) << word;
}

} // namespace
