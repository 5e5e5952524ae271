// A module's file name and directory read into buffers of every size around the name's length, against
// GetModuleFileNameW's own answer for the test program.
#include "util/ModuleFileName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::wstring OwnFileName()
{
    std::vector<wchar_t> name(32768);
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    EXPECT_GT(length, 0u);
    return std::wstring(name.data(), length);
}

TEST(ModuleFileName, CutsToTheCapacityAndAlwaysTerminates)
{
    const std::wstring whole = OwnFileName();
    const std::wstring dir = whole.substr(0, whole.rfind(L'\\'));
    const int length = static_cast<int>(whole.size());
    struct Row
    {
        int Capacity;
        int Result;
    };
    for (const Row row : {Row{length + 10, 1}, Row{length + 1, 1}, Row{length, 0}, Row{2, 0}, Row{1, 0}})
    {
        SCOPED_TRACE("capacity " + std::to_string(row.Capacity));
        // A guard character past the capacity shows any write beyond it.
        std::vector<wchar_t> buffer(static_cast<size_t>(row.Capacity) + 1, L'#');
        EXPECT_EQ(row.Result, RevuvIrez::ReadModuleFileName(nullptr, buffer.data(), row.Capacity));
        EXPECT_EQ(whole.substr(0, static_cast<size_t>(row.Capacity - 1)), std::wstring(buffer.data()));
        EXPECT_EQ(L'#', buffer.back());

        std::fill(buffer.begin(), buffer.end(), L'#');
        const int dirResult = RevuvIrez::ReadModuleDir(nullptr, buffer.data(), row.Capacity);
        EXPECT_EQ(row.Result, dirResult);
        if (dirResult == 1)
        {
            EXPECT_EQ(dir, std::wstring(buffer.data()));
        }
        EXPECT_EQ(L'#', buffer.back());
    }
}

TEST(ModuleFileName, AModuleThatIsNotLoadedGivesAnEmptyText)
{
    wchar_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(0, RevuvIrez::ReadModuleFileName(reinterpret_cast<HMODULE>(0x10), buffer, 16));
    EXPECT_EQ(L'\0', buffer[0]);
}

} // namespace
