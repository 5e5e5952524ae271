// What the sealing tool's end-to-end tests share: a hall in a temporary folder with the tool to run on
// it, the test libraries to fill it with, its settings, and the texts and lines they compare.
#pragma once

#include "SealTool.h"
#include "TestHarness.h"

#include "util/UniqueHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace SealTesting
{

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;
using Fields = std::map<std::string, std::wstring>; // one JSON line, as ParseJsonLine gives it

// path in double quotes, for a command line.
inline std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// Whether part stands in text.
inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// How many times part stands in text, the places not overlapping.
inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Whether one of lines is line.
inline bool HasLine(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The test libraries built beside the tests: one with code, and three without a code section that the
// host's analyzer finds.
inline std::wstring Library()
{
    return TestHarness::ExeDir() + L"\\PESample.dll";
}
inline std::wstring ResourceOnly()
{
    return TestHarness::ExeDir() + L"\\ResourceOnly.dll";
}
inline std::wstring Forwarder()
{
    return TestHarness::ExeDir() + L"\\Forwarder.dll";
}
inline std::wstring Wide64()
{
    return TestHarness::ExeDir() + L"\\Wide64.dll";
}

// Writes the hall's config.ini with these ConfPath= lines and AuxClientData.ini naming these games.
inline void WriteHallSettings(const std::wstring& root, const std::vector<std::string>& confPaths,
                              const std::vector<std::string>& games)
{
    std::string config = "[Games]\r\n";
    for (const std::string& line : confPaths)
        config += "ConfPath=" + line + "\r\n";
    TestHarness::WriteText(root + L"\\config.ini", config);
    std::string aux = "[FileSignCheck]\r\nGameNum=" + std::to_string(games.size()) + "\r\n";
    for (size_t i = 0; i < games.size(); ++i)
        aux += "Game" + std::to_string(i) + "=" + games[i] + "\r\n";
    TestHarness::WriteText(root + L"\\Config\\Dynamic\\AuxClientData.ini", aux);
}

// The record paths of a manifest, in its order, as dump prints them.
inline Lines DumpedPaths(SealTool& tool, const std::wstring& manifest)
{
    const SealRun dumped = tool.Run(L"dump --file " + Quoted(manifest));
    EXPECT_EQ(0u, dumped.ExitCode) << dumped.Err;
    Lines paths;
    // After the tag, version and count lines: entry point, digest, path.
    for (size_t i = 3; i < dumped.Out.size(); ++i)
        paths.push_back(dumped.Out[i].substr(8 + 1 + 32 + 1));
    return paths;
}

// The JSON lines of a run with the given type.
inline std::vector<Fields> LinesOfType(const SealRun& run, const wchar_t* type)
{
    std::vector<Fields> lines;
    for (const std::string& line : run.Out)
    {
        Fields fields = ParseJsonLine(line);
        if (fields.count("type") != 0 && fields.at("type") == type)
            lines.push_back(fields);
    }
    return lines;
}

// A file held open by this process, which to the tool is another process; share is what others may do
// with it meanwhile (FILE_SHARE_READ, or 0 for nothing at all).
class HeldFile
{
public:
    HeldFile(const std::wstring& path, DWORD share)
        : Handle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr))
    {
        EXPECT_TRUE(Held()) << "cannot hold " << TestHarness::Narrow(path);
    }

    // Whether the file could be opened, and is held.
    bool Held() const { return static_cast<bool>(Handle); }

private:
    RevuvIrez::UniqueHandle Handle;
};

// Expects each of manifests to hold its bytes of before, with no MANIFEST.partial or MANIFEST.previous
// beside it: what a run that failed leaves of the manifests it would have replaced.
inline void ExpectLeftAsBefore(const std::vector<std::wstring>& manifests, const std::vector<Bytes>& before)
{
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        SCOPED_TRACE(TestHarness::Narrow(manifests[i]));
        EXPECT_EQ(before[i], TestHarness::ReadBytes(manifests[i]));
        EXPECT_FALSE(TestHarness::FileExists(manifests[i] + L".partial"));
        EXPECT_FALSE(TestHarness::FileExists(manifests[i] + L".previous"));
    }
}

// A hall in a temporary folder, empty until a test fills it, and the tool to run on it.
class SealHallFixture : public ::testing::Test
{
protected:
    // The hall's folder, quoted for a command line.
    std::wstring Hall() const { return Quoted(HallDir.Path()); }
    // The hall's manifest.
    std::wstring Manifest() const { return HallDir / L"RevuvIrezSeal.dat"; }

    // Makes the hall one with the game Chess: Common\Scribo.dll and Chess\Chess.dll, both with code, and
    // the settings that name the game and its folder.
    void LayOutChessHall()
    {
        TestHarness::CopyFileTo(Library(), HallDir / L"Common\\Scribo.dll");
        TestHarness::CopyFileTo(Library(), HallDir / L"Chess\\Chess.dll");
        WriteHallSettings(HallDir.Path(), {"Chess\\\\Chess.ini"}, {"Chess"});
    }

    TestHarness::TempDir HallDir;
    SealTool Tool;
};

} // namespace SealTesting
