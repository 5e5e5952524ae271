// The harness's whole-file read on files it cannot give whole: files larger than a 32-bit process can
// hold (made sparse, so that they cost no disk) and a folder. (A read that fails half way cannot be
// made here: Wine does not make reads fail on a range another handle has locked.) And its cleanup, which
// must never reach through a link into a folder outside the tree it removes.
#include "Files.h"
#include "FolderLink.h"

#include "util/UniqueHandle.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// A file of size bytes that holds no data: its length set with SetEndOfFile, its one byte at the end.
void MakeSparseFile(const std::wstring& path, long long size)
{
    const RevuvIrez::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << "error " << GetLastError();
    LARGE_INTEGER last = {};
    last.QuadPart = size - 1;
    ASSERT_TRUE(SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "x", 1, &written, nullptr));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

TEST(ReadBytes, AFileTooLargeForTheProcessFailsTheTestInsteadOfWrapping)
{
    TempDir dir;
    const struct
    {
        const char* Name;
        long long Size;
    } cases[] = {
        // 4 GiB + 5: its size's low 32 bits are 5, which a 32-bit read of the size would have given.
        {"4 GiB and 5 bytes", (1ll << 32) + 5},
        {"3 GiB", 3ll << 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::wstring path = dir / L"large.bin";
        ASSERT_NO_FATAL_FAILURE(MakeSparseFile(path, c.Size));
        std::vector<unsigned char> bytes = {1};
        EXPECT_NONFATAL_FAILURE(bytes = ReadBytes(path), std::to_string(c.Size) + " bytes, more than");
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(DeleteFileW(path.c_str()));
    }
}

TEST(ReadBytes, AMissingFileGivesNothingAndAFolderFailsTheTest)
{
    TempDir dir;
    EXPECT_TRUE(ReadBytes(dir / L"missing.bin").empty());
    EXPECT_TRUE(ReadBytes(dir / L"missing\\below.bin").empty());
    std::vector<unsigned char> bytes = {1};
    EXPECT_NONFATAL_FAILURE(bytes = ReadBytes(dir.Path()), "cannot open");
    EXPECT_TRUE(bytes.empty());
}

TEST(RemoveTree, RemovesALinkToAFolderWithoutEmptyingTheFolder)
{
    TempDir outside;
    WriteText(outside / L"kept\\file.txt", "not the tree's");
    {
        TempDir tree;
        WriteText(tree / L"own\\file.txt", "the tree's");
        FolderLink link(tree / L"linked", outside / L"kept");
        ASSERT_TRUE(link.Made());
        RemoveTree(tree.Path());
        EXPECT_FALSE(FileExists(tree / L"own\\file.txt"));
    }
    EXPECT_EQ("not the tree's", ReadText(outside / L"kept\\file.txt"));
}

} // namespace
