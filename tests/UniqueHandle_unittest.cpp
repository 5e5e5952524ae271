// The handle owners on real handles: what they close and when, what a move hands over, what release gives
// up, and the last error that a close leaves as it was. A file opened without sharing shows whether its
// handle is still open (a second open fails with a sharing violation), whatever handle values the
// system hands out meanwhile.
#include "util/UniqueHandle.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace TestHarness;
using RevuvIrez::UniqueFindHandle;
using RevuvIrez::UniqueHandle;

namespace
{

// Opens path for reading without sharing it: while the handle lives, nothing else can open the file.
HANDLE OpenUnshared(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, /* dwShareMode */ 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << "cannot open " << Narrow(path) << ": error " << GetLastError();
    return file;
}

// Whether a handle of this process still holds path open (see OpenUnshared).
bool HeldOpen(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        CloseHandle(file);
        return false;
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << Narrow(path);
    return true;
}

// Whether handle is a handle of this process: a closed one is no longer.
bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

class UniqueHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteText(First, "first");
        WriteText(Second, "second");
    }

    TempDir Dir;
    const std::wstring First = Dir / L"first.txt";
    const std::wstring Second = Dir / L"second.txt";
};

TEST_F(UniqueHandleTest, ClosesWhatItOwnsWhenItGoesOrIsReset)
{
    {
        const UniqueHandle owner(OpenUnshared(First));
        EXPECT_TRUE(owner);
        EXPECT_TRUE(HeldOpen(First));
    }
    EXPECT_FALSE(HeldOpen(First)) << "not closed when the owner went";

    UniqueHandle owner(OpenUnshared(First));
    owner.reset(OpenUnshared(Second));
    EXPECT_FALSE(HeldOpen(First)) << "the old handle not closed when a new one was taken";
    EXPECT_TRUE(HeldOpen(Second));
    owner.reset();
    EXPECT_FALSE(HeldOpen(Second));
    EXPECT_FALSE(owner);
    EXPECT_EQ(nullptr, owner.get());
}

TEST_F(UniqueHandleTest, AResetKeepsTheLastErrorOfTheFailureBeforeIt)
{
    // A close that succeeds.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    UniqueHandle owner(event);
    SetLastError(ERROR_FILE_NOT_FOUND);
    owner.reset();
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(IsOpenHandle(event));

    // A close that fails and sets an error of its own: a value the system never handed out.
    const HANDLE neverOpened = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFFF0));
    ASSERT_FALSE(IsOpenHandle(neverOpened));
    SetLastError(ERROR_SUCCESS);
    ASSERT_FALSE(CloseHandle(neverOpened));
    ASSERT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError()) << "the close would change nothing";
    owner.reset(neverOpened);
    SetLastError(ERROR_ACCESS_DENIED);
    owner.reset();
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    // The same when the owner goes.
    {
        const UniqueHandle going(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(going);
        SetLastError(ERROR_PATH_NOT_FOUND);
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(UniqueHandleTest, AMoveHandsTheHandleOverAndAMoveAssignmentClosesTheOldOne)
{
    UniqueHandle first(OpenUnshared(First));
    const HANDLE firstHandle = first.get();

    UniqueHandle moved(std::move(first));
    EXPECT_EQ(firstHandle, moved.get());
    EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): a moved-from owner is empty
    EXPECT_EQ(nullptr, first.get());
    first.reset(); // closes nothing: the handle is the other owner's now
    EXPECT_TRUE(HeldOpen(First));

    UniqueHandle second(OpenUnshared(Second));
    second = std::move(moved);
    EXPECT_FALSE(HeldOpen(Second)) << "the handle that was assigned over was not closed";
    EXPECT_TRUE(HeldOpen(First));
    EXPECT_EQ(firstHandle, second.get());
    EXPECT_FALSE(moved); // NOLINT(bugprone-use-after-move)

    // A move onto itself keeps the handle open and owned.
    UniqueHandle& same = second;
    second = std::move(same);
    EXPECT_EQ(firstHandle, second.get());
    EXPECT_TRUE(HeldOpen(First));

    second = UniqueHandle();
    EXPECT_FALSE(HeldOpen(First)) << "an empty owner assigned over a handle did not close it";
}

TEST_F(UniqueHandleTest, ReleaseGivesTheHandleUpWithoutClosingIt)
{
    HANDLE released = nullptr;
    {
        UniqueHandle owner(OpenUnshared(First));
        const HANDLE held = owner.get();
        released = owner.release();
        EXPECT_EQ(held, released);
        EXPECT_FALSE(owner);
        EXPECT_EQ(nullptr, owner.get());
    }
    EXPECT_TRUE(HeldOpen(First)) << "a released handle was closed";
    ASSERT_TRUE(CloseHandle(released));
    EXPECT_FALSE(HeldOpen(First));
}

TEST_F(UniqueHandleTest, PutClosesWhatItHeldAndOwnsWhatTheCallWritesThere)
{
    UniqueHandle owner(OpenUnshared(First));
    const HANDLE original = OpenUnshared(Second);
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), owner.put(),
                                /* dwDesiredAccess */ 0, /* bInheritHandle */ FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_FALSE(HeldOpen(First)) << "put did not close the handle it held";
    ASSERT_TRUE(CloseHandle(original));
    EXPECT_TRUE(HeldOpen(Second)) << "the handle the call wrote is not the owner's";
    owner.reset();
    EXPECT_FALSE(HeldOpen(Second));
}

TEST_F(UniqueHandleTest, BothFailureValuesOfTheCallsCountAsNoHandle)
{
    // CreateFileW fails with INVALID_HANDLE_VALUE, CreateEventW with null, FindFirstFileW with
    // INVALID_HANDLE_VALUE.
    const UniqueHandle missingFile(CreateFileW((Dir / L"missing.txt").c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missingFile);
    const UniqueHandle none;
    EXPECT_FALSE(none);
    WIN32_FIND_DATAW entry = {};
    const UniqueFindHandle missingFind(FindFirstFileW((Dir / L"missing\\*").c_str(), &entry));
    EXPECT_FALSE(missingFind);
    const UniqueFindHandle noFind;
    EXPECT_EQ(INVALID_HANDLE_VALUE, noFind.get());

    // A find handle that was found is held, and its listing goes on through it.
    UniqueFindHandle found(FindFirstFileW((Dir / L"*.txt").c_str(), &entry));
    ASSERT_TRUE(found);
    EXPECT_TRUE(FindNextFileW(found.get(), &entry));
}

} // namespace
