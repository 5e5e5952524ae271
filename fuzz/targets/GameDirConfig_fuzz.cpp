// The "ConfPath=" lines of "\config.ini", read as the host reads the file (one code unit per byte):
// every game names a directory that ends in it, names are lower-cased, and the table is what the lines
// give one by one with the first line of a name winning.
#include "FuzzSupport.h"

#include "manifest/GameDirConfig.h"

using namespace RevuvIrez;

namespace
{
const std::wstring HallRoot = L"C:\\Games\\Hall";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::wstring content = FuzzSupport::WideFromBytes(data, size);
    GameDirTable table;
    AddGameDirLines(content, HallRoot, table);

    // The same lines split here and added one at a time.
    GameDirTable expected;
    size_t confPathLines = 0;
    size_t start = 0;
    while (start < content.size())
    {
        size_t end = content.find(L'\n', start);
        if (end == std::wstring::npos)
            end = content.size();
        const std::wstring line = content.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 9, L"ConfPath=") == 0)
            ++confPathLines;
        GameDirTable single;
        AddGameDirLine(line, HallRoot, single);
        FUZZ_CHECK(single.size() <= 1);
        if (!single.empty())
            expected.insert(*single.begin()); // a name present already keeps its first directory
    }
    FUZZ_CHECK(table == expected);
    FUZZ_CHECK(table.size() <= confPathLines);

    for (const auto& [name, dir] : table)
    {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(!FuzzSupport::HasUpperAscii(name));
        FUZZ_CHECK(dir.find(L'\n') == std::wstring::npos);
        // The directory ends in a backslash and the game's name as written.
        FUZZ_CHECK(dir.size() > name.size());
        const size_t tail = dir.size() - name.size();
        FUZZ_CHECK(dir[tail - 1] == L'\\');
        FUZZ_CHECK(FuzzSupport::LowerAscii(dir.substr(tail)) == name);
        // A relative value sits below the hall root; an absolute one is a single last component.
        if (name.find(L'\\') != std::wstring::npos)
            FUZZ_CHECK(dir.compare(0, HallRoot.size() + 1, HallRoot + L"\\") == 0 &&
                       tail == HallRoot.size() + 1);
    }
    return 0;
}
