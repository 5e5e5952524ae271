// The crash reports' folder on real temporary folders: where it is found, the names of a report pair, the
// folders it makes, and the pruning that keeps the newest pairs (the names begin with the time, so the
// oldest sorts first).
#include "crash/ReportFolder.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TestHarness;
using RevuvIrez::ReportFolder;

namespace
{

constexpr wchar_t Below[] = L"\\Brannick\\RevuvIrez\\Crashes";

// Sets LOCALAPPDATA in this process for the test's lifetime, and puts back what was there.
class LocalAppDataSetting
{
public:
    explicit LocalAppDataSetting(const wchar_t* value)
    {
        wchar_t previous[32767];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", previous, 32767);
        Had = length > 0 && length < 32767;
        if (Had)
            Previous = previous;
        EXPECT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", value));
    }
    ~LocalAppDataSetting()
    {
        (void)SetEnvironmentVariableW(L"LOCALAPPDATA", Had ? Previous.c_str() : nullptr);
    }

private:
    bool Had = false;
    std::wstring Previous;
};

TEST(ReportFolder, IsFoundBelowTheUsersLocalApplicationData)
{
    // The longest report name, with its backslash, must fit after the folder's path within MAX_PATH.
    const size_t longestName = wcslen(L"\\20000101-000000-000_4294967295_RevuvIrezHall.txt");
    const size_t longestBase = MAX_PATH - 1 - wcslen(Below) - longestName;
    TempDir top;
    const std::wstring platform = PlatformLocalAppData();
    struct Case
    {
        std::wstring LocalAppData; // empty: not set
        bool Made;                 // the folder is made for the case
        std::wstring Found;        // the base the folder lies below; empty: none
    };
    const std::wstring longest = FolderOfLength(top.Path(), longestBase);
    const std::wstring tooLong = FolderOfLength(top.Path(), longestBase + 1);
    const Case cases[] = {
        {top / L"Local", true, top / L"Local"},
        {top / L"Spieler \u00e4\u00f6", true, top / L"Spieler \u00e4\u00f6"},
        {longest, true, longest},
        {tooLong, true, L""},
        {top / L"Missing", false, platform},
        {L"", false, platform},
        {L"C:\\" + std::wstring(MAX_PATH, L'c'), false, L""}, // longer than the variable's buffer
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.LocalAppData));
        if (c.Made)
            MakeDirs(c.LocalAppData);
        LocalAppDataSetting setting(c.LocalAppData.empty() ? nullptr : c.LocalAppData.c_str());
        ReportFolder folder;
        EXPECT_EQ(folder.Locate(), !c.Found.empty());
        EXPECT_EQ(std::wstring(folder.Path()), c.Found.empty() ? L"" : c.Found + Below);
        if (c.Found.empty())
        {
            ASSERT_NE(folder.Problem(), nullptr);
            EXPECT_NE(std::wstring(folder.Problem()).find(L"too long"), std::wstring::npos);
        }
        else
        {
            EXPECT_EQ(folder.Problem(), nullptr);
        }
    }
}

TEST(ReportFolder, NamesAReportPairByTheTimeAndTheProcess)
{
    ReportFolder folder;
    ASSERT_TRUE(folder.LocateBelow(L"Z:\\tmp"));
    const SYSTEMTIME time = {2026, 12, 3, 30, 9, 5, 7, 8};
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(folder.ReportPath(time, 280, L".txt", path));
    EXPECT_EQ(std::wstring(path),
              L"Z:\\tmp\\Brannick\\RevuvIrez\\Crashes\\20261230-090507-008_280_RevuvIrezHall.txt");
    EXPECT_TRUE(folder.ReportPath(time, 4294967295u, L".dmp", path));
    EXPECT_EQ(std::wstring(path),
              L"Z:\\tmp\\Brannick\\RevuvIrez\\Crashes\\20261230-090507-008_4294967295_RevuvIrezHall.dmp");
}

TEST(ReportFolder, MakesEachMissingFolderOfItsPath)
{
    TempDir local;
    ReportFolder folder;
    ASSERT_TRUE(folder.LocateBelow((local / L"Missing\\Too").c_str()));
    folder.Create();
    EXPECT_EQ(GetFileAttributesW(folder.Path()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    WriteText(std::wstring(folder.Path()) + L"\\kept.txt", "kept");
    folder.Create(); // over a folder that is there already
    EXPECT_EQ(ReadText(std::wstring(folder.Path()) + L"\\kept.txt"), "kept");
}

// A report folder in a temporary folder, with report pairs in it made up by their times.
class ReportFolderPruning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.LocateBelow(Local.Path().c_str()));
        Folder.Create();
    }

    // The base name of the nth made-up report: a minute of 1 January 2000, so each sorts before the next.
    static std::wstring Report(int n)
    {
        wchar_t name[64];
        (void)swprintf(name, 64, L"20000101-00%02d00-000_1_RevuvIrezHall", n);
        return name;
    }

    void Write(const std::wstring& name)
    {
        WriteText(std::wstring(Folder.Path()) + L"\\" + name, "report\n");
    }

    void WritePairs(int count)
    {
        for (int n = 0; n < count; ++n)
        {
            Write(Report(n) + L".txt");
            Write(Report(n) + L".dmp");
        }
    }

    // The files in the folder, sorted.
    std::vector<std::wstring> Files() const
    {
        std::vector<std::wstring> files = FolderEntries(Folder.Path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // The pairs from the nth report to the one before end, with extra, sorted.
    static std::vector<std::wstring> Pairs(int first, int end, std::vector<std::wstring> extra = {})
    {
        for (int n = first; n < end; ++n)
        {
            extra.push_back(Report(n) + L".dmp");
            extra.push_back(Report(n) + L".txt");
        }
        std::sort(extra.begin(), extra.end());
        return extra;
    }

    TempDir Local;
    ReportFolder Folder;
};

TEST_F(ReportFolderPruning, LeavesRoomForOneMoreOfTheKeptPairs)
{
    struct Case
    {
        int Pairs;
        int FirstKept;
    };
    // Fewer than ten are left, so that the report written next makes ten.
    const Case cases[] = {{0, 0}, {1, 0}, {9, 0}, {10, 1}, {11, 2}, {14, 5}};
    for (const Case& c : cases)
    {
        RemoveTree(Folder.Path());
        Folder.Create();
        WritePairs(c.Pairs);
        Folder.Prune(RevuvIrez::KeptReports);
        EXPECT_EQ(Files(), Pairs(c.FirstKept, c.Pairs)) << c.Pairs << " pairs";
    }
}

TEST_F(ReportFolderPruning, CountsSummariesAndLeavesEverythingElse)
{
    WritePairs(10);
    // A dump without its summary does not count, and is kept; a summary without its dump counts.
    const std::wstring loneDump = L"19990101-000000-000_1_RevuvIrezHall.dmp";
    const std::wstring loneSummary = L"20000101-009900-000_1_RevuvIrezHall.txt";
    const std::vector<std::wstring> others = {L"19990101-000000-000_1_RevuvIrezHall.log", L"notes.txt",
                                              L"19990101-000000-000_1_OtherProgram.txt", loneDump};
    for (const std::wstring& name : others)
        Write(name);
    Write(loneSummary);
    Folder.Prune(RevuvIrez::KeptReports);
    std::vector<std::wstring> kept = others;
    kept.push_back(loneSummary);
    EXPECT_EQ(Files(), Pairs(2, 10, kept));
}

TEST_F(ReportFolderPruning, PassesOverReportsThatAreHeldOpen)
{
    struct Case
    {
        const char* Name;
        int Held;             // the oldest summaries held open while the folder is pruned
        DWORD Sharing;        // how they are held
        int FirstKept;        // the pairs from this one on are left once the holder closes them
        bool OldestPairStays; // the oldest pair stays as well
    };
    const Case cases[] = {
        // Without delete sharing the deletion fails: that pair stays, and the next oldest ones go.
        {"one held", 1, FILE_SHARE_READ, 4, true},
        // With delete sharing the deletion succeeds, but the file is listed until the holder closes it.
        {"one held with delete sharing", 1, FILE_SHARE_READ | FILE_SHARE_DELETE, 3, false},
        {"all held with delete sharing", 12, FILE_SHARE_READ | FILE_SHARE_DELETE, 3, false},
        {"all held", 12, FILE_SHARE_READ, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        RemoveTree(Folder.Path());
        Folder.Create();
        WritePairs(12);
        {
            std::vector<RevuvIrez::UniqueHandle> held;
            for (int n = 0; n < c.Held; ++n)
            {
                const std::wstring summary = std::wstring(Folder.Path()) + L"\\" + Report(n) + L".txt";
                held.emplace_back(CreateFileW(summary.c_str(), GENERIC_READ, c.Sharing, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE(held.back());
            }
            Folder.Prune(RevuvIrez::KeptReports); // returns, however the deletions go
        }
        EXPECT_EQ(Files(),
                  Pairs(c.FirstKept, 12, c.OldestPairStays ? Pairs(0, 1) : std::vector<std::wstring>{}));
    }
}

} // namespace
