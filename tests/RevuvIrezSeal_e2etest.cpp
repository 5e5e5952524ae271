// The installed sealing tool run as a process: create, dump and verify on real halls in temporary
// folders, the host's loader on what it writes, and its answers to bad input.
#include "manifest/FileTrustMatch.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestLoader.h"
#include "manifest/ManifestWriter.h"
#include "manifest/PEImage.h"
#include "tools/seal/HexText.h"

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

const wchar_t VectorKeyHex[] = L"566563746f724b657931102030405060";
const char VectorFileHex[] =
    "69dd19519b9f9d7433cf8a28b6340981ca72dde156c98294c11f2205f76dac40e6d2c6d8e9fff39fcff230ca4cd33124536974"
    "a8396682d9d3d2787575adeece1b344b08747f29c4e3689f9293daafd093db869f7fcdee8e59fa51518d5c582ef3a6812088bc"
    "8efa5972431f87cd64bd59280369fad2d5baf16b26ac7ea0d8cf370be76a5bd79844f8bf1730c4e96c35b5961e3c245b0b4b";

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct SealRun
{
    DWORD ExitCode = 0;
    std::vector<std::string> Out; // UTF-8 lines
    std::string Err;
};

// Runs the installed tool with its standard output and error sent to files.
class SealTool
{
public:
    SealRun Run(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        // Fresh files for every run: the previous child's copies of its handles may outlive it briefly.
        const std::wstring runNumber = std::to_wstring(++m_runs);
        const std::wstring outPath = m_dir / (L"out" + runNumber + L".txt");
        const std::wstring errPath = m_dir / (L"err" + runNumber + L".txt");
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, out);
        EXPECT_NE(INVALID_HANDLE_VALUE, err);
        const std::wstring program = StagedHallDir() + L"\\RevuvIrezSeal.exe";
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info = {};
        SealRun run;
        if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &info))
        {
            ADD_FAILURE() << "cannot start " << Narrow(program) << ": error " << GetLastError();
            run.ExitCode = 99;
        }
        else
        {
            if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0)
            {
                ADD_FAILURE() << "RevuvIrezSeal did not end: " << Narrow(arguments);
                TerminateProcess(info.hProcess, 98);
            }
            GetExitCodeProcess(info.hProcess, &run.ExitCode);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        CloseHandle(out);
        CloseHandle(err);
        run.Out = SplitLines(ReadText(outPath));
        run.Err = ReadText(errPath);
        return run;
    }

private:
    TempDir m_dir;
    int m_runs = 0;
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
        CopyFileTo(ExeDir() + L"\\PESample.dll", m_hall / L"Common\\Scribo.dll");
        CopyFileTo(ExeDir() + L"\\Kickoff.dll", m_hall / L"Bin\\Render.DLL");
        ASSERT_EQ(1, MeasureFileTrust((m_hall / L"Common\\Scribo.dll").c_str(), m_scribo));
        ASSERT_EQ(1, MeasureFileTrust((m_hall / L"Bin\\Render.DLL").c_str(), m_render));
    }

    std::wstring Hall() const { return L"\"" + m_hall.Path() + L"\""; }
    std::wstring Manifest() const { return m_hall / L"RevuvIrezSeal.dat"; }

    SealRun Create()
    {
        return m_tool.Run(L"create --dir " + Hall() + L" --tag RevuvIrez Common\\Scribo.dll Bin/Render.DLL");
    }

    TempDir m_hall;
    SealTool m_tool;
    FileTrustRecord m_scribo;
    FileTrustRecord m_render;
};

TEST_F(RevuvIrezSealTest, CreateThenDumpThenVerifyAnIntactAndATamperedHall)
{
    const SealRun created = Create();
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    ASSERT_TRUE(FileExists(Manifest()));

    // The host's loader reads what the tool wrote, under the build's key.
    FileTrustTable table;
    ASSERT_EQ(0, LoadManifest(m_hall.Path().c_str(), L"\\RevuvIrezSeal.dat", L"RevuvIrez", table));
    std::wstring lowerHall = m_hall.Path();
    for (wchar_t& c : lowerHall)
        c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(m_scribo.ExpectedEntryPoint, table.at(lowerHall + L"\\common\\scribo.dll").ExpectedEntryPoint);
    EXPECT_EQ(DigestHex(m_scribo), DigestHex(table.at(lowerHall + L"\\common\\scribo.dll")));
    EXPECT_EQ(DigestHex(m_render), DigestHex(table.at(lowerHall + L"\\bin\\render.dll")));

    const SealRun dumped = m_tool.Run(L"dump --file \"" + Manifest() + L"\"");
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    const std::vector<std::string> expected = {
        "tag: RevuvIrez",
        "version: 1",
        "count: 2",
        EntryHex(m_scribo) + " " + DigestHex(m_scribo) + " Common\\Scribo.dll",
        EntryHex(m_render) + " " + DigestHex(m_render) + " Bin\\Render.DLL",
    };
    EXPECT_EQ(expected, dumped.Out);

    SealRun verified = m_tool.Run(L"verify --dir " + Hall());
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ((std::vector<std::string>{"OK Common\\Scribo.dll", "OK Bin\\Render.DLL"}), verified.Out);

    // A copy of the hall with one library changed inside its code and the other one gone.
    TempDir copy;
    CopyTree(m_hall.Path(), copy.Path());
    Bytes scribo = ReadBytes(copy / L"Common\\Scribo.dll");
    const PEImageLayout layout = AnalyzePEImage(scribo.data(), scribo.size());
    ASSERT_TRUE(layout.HasCodeSection);
    scribo[layout.CodeOffset + layout.CodeLength / 2] ^= 0x01;
    WriteBytes(copy / L"Common\\Scribo.dll", scribo);
    DeleteFileW((copy / L"Bin\\Render.DLL").c_str());
    verified = m_tool.Run(L"verify --dir \"" + copy.Path() + L"\"");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_EQ((std::vector<std::string>{"MISMATCH Common\\Scribo.dll", "MISSING Bin\\Render.DLL"}),
              verified.Out);

    // A file that is no longer a PE file, and the manifest under a path of its own.
    WriteText(copy / L"Bin\\Render.DLL", "not a library any more");
    CopyFileTo(Manifest(), copy / L"elsewhere\\hall.dat");
    DeleteFileW((copy / L"RevuvIrezSeal.dat").c_str());
    verified = m_tool.Run(L"verify --dir \"" + copy.Path() + L"\" --file \"" +
                          (copy / L"elsewhere\\hall.dat") + L"\"");
    EXPECT_EQ(1u, verified.ExitCode);
    EXPECT_EQ((std::vector<std::string>{"MISMATCH Common\\Scribo.dll", "ANALYZE-FAILED Bin\\Render.DLL"}),
              verified.Out);
}

TEST_F(RevuvIrezSealTest, TheManifestsOfOtherKeysAndTagsAndTheIndependentVector)
{
    // Sealed under another deployment's key: readable only with that key.
    const SealRun created =
        m_tool.Run(L"create --dir " + Hall() + L" --tag Chess --out \"" + (m_hall / L"GameSeal.dat") +
                   L"\" --key " + VectorKeyHex + L" Common\\Scribo.dll");
    ASSERT_EQ(0u, created.ExitCode) << created.Err;
    const std::wstring game = L"\"" + (m_hall / L"GameSeal.dat") + L"\"";
    EXPECT_EQ(2u, m_tool.Run(L"dump --file " + game).ExitCode);
    EXPECT_EQ(0u, m_tool.Run(L"dump --file " + game + L" --key " + VectorKeyHex).ExitCode);
    EXPECT_EQ(2u,
              m_tool.Run(L"verify --dir " + Hall() + L" --file " + game + L" --key " + VectorKeyHex).ExitCode)
        << "the tag RevuvIrez is expected unless --tag says otherwise";
    const SealRun verified =
        m_tool.Run(L"verify --dir " + Hall() + L" --file " + game + L" --tag CHESS --key " + VectorKeyHex);
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    EXPECT_EQ(std::vector<std::string>{"OK Common\\Scribo.dll"}, verified.Out);

    // The vector made by an independent implementation.
    const Bytes vector = FromHex(VectorFileHex);
    WriteBytes(m_hall / L"vector.dat", vector);
    const SealRun dumped =
        m_tool.Run(L"dump --file \"" + (m_hall / L"vector.dat") + L"\" --key=" + VectorKeyHex);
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
    WriteBytes(m_hall / L"short.dat", stream);
    const SealRun dumped = m_tool.Run(L"dump --file \"" + (m_hall / L"short.dat") + L"\"");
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
        const char* name;
        std::wstring arguments;
        DWORD exitCode;
        const char* message;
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
         L"create --dir " + Hall() + L" --tag RevuvIrez \"" + (m_hall / L"Common\\Scribo.dll") + L"\"", 2,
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
        {"dump of a missing file", L"dump --file \"" + (m_hall / L"none.dat") + L"\"", 2, "cannot read"},
        {"dump of a file that is no manifest", L"dump --file \"" + Manifest() + L"\"", 2, "cannot decrypt"},
        {"verify without a manifest", L"verify --dir \"" + (m_hall / L"Bin") + L"\"", 2, "cannot read"},
        {"path for dump", L"dump --file x.dat extra", 2, "unexpected argument"},
    };
    for (const auto& c : cases)
    {
        const SealRun run = m_tool.Run(c.arguments);
        EXPECT_EQ(c.exitCode, run.ExitCode) << c.name;
        EXPECT_NE(std::string::npos, run.Err.find(c.message)) << c.name << ": " << run.Err;
        EXPECT_EQ("the previous manifest", ReadText(Manifest())) << c.name;
    }
    EXPECT_FALSE(FileExists(Manifest() + L".partial"));

    const SealRun help = m_tool.Run(L"--help");
    EXPECT_EQ(0u, help.ExitCode);
    std::string text;
    for (const std::string& line : help.Out)
        text += line + "\n";
    for (const char* word : {"create --dir ROOT --tag TAG", "dump --file FILE", "verify --dir ROOT",
                             "--key HEX32", "ANALYZE-FAILED", "Exit 0"})
        EXPECT_NE(std::string::npos, text.find(word)) << word;
}

} // namespace
