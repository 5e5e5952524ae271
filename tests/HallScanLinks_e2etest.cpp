// The sealing tool on a hall with links to folders in it: a link to a folder elsewhere, a link back to
// the hall's own root (a loop) and a link to one of the hall's folders. The scan of create --hall and of
// verify --hall names each link and enters none, so that the links change nothing in what is sealed.
#include "SealHallFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestHarness;
using namespace SealTesting;

namespace
{

TEST(HallScanLinks, CreateHallNamesEachLinkedFolderAndSealsNothingBehindIt)
{
    InstalledHall hall;
    TempDir outside;
    CopyFileTo(Library(), outside / L"Libraries\\elsewhere.dll");
    SealTool tool;

    // What the hall seals to without links.
    const std::wstring manifest = hall / L"RevuvIrezSeal.dat";
    const std::wstring create = L"create --hall " + Quoted(hall.Dir()) + L" --deterministic";
    const SealRun plain = tool.Run(create);
    ASSERT_EQ(0u, plain.ExitCode) << plain.Err;
    const std::vector<unsigned char> plainManifest = ReadBytes(manifest);
    ASSERT_FALSE(plainManifest.empty());

    const FolderLink elsewhere(hall / L"Linked", outside / L"Libraries");
    const FolderLink loop(hall / L"Loop", hall.Dir());
    const FolderLink again(hall / L"Common\\Again", hall / L"Common");
    ASSERT_TRUE(elsewhere.Made() && loop.Made() && again.Made());
    // Listed through the links, the files behind them are there to be found.
    ASSERT_TRUE(FileExists(hall / L"Linked\\elsewhere.dll"));
    ASSERT_TRUE(FileExists(hall / L"Loop\\Common\\Scribo.dll"));

    const SealRun linked = tool.Run(create);
    ASSERT_EQ(0u, linked.ExitCode) << linked.Err;
    EXPECT_EQ(plain.Out, linked.Out);
    EXPECT_EQ(plainManifest, ReadBytes(manifest)) << "the links changed what was sealed";
    for (const wchar_t* link : {L"Linked", L"Loop", L"Common\\Again"})
    {
        const std::string named = "warning: " + Narrow(hall / link) + " is a link to a folder; not followed";
        EXPECT_EQ(1u, Occurrences(linked.Err, named)) << named << " in:\n" << linked.Err;
    }

    // verify --hall scans the same way: nothing behind a link is reported as a library no manifest lists.
    const SealRun verified = tool.Run(L"verify --hall " + Quoted(hall.Dir()));
    EXPECT_EQ(0u, verified.ExitCode) << verified.Err;
    for (const std::string& line : verified.Out)
        EXPECT_EQ(std::string::npos, line.find("UNLISTED")) << line;
    EXPECT_EQ(3u, Occurrences(verified.Err, "is a link to a folder; not followed")) << verified.Err;
}

} // namespace
