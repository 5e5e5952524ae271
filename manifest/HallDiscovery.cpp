#include "HallDiscovery.h"

#include "ManifestKey.h"
#include "ManifestLoader.h"
#include "util/IgnoreResult.h"
#include "util/ModuleFileName.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h"
#include "util/UniqueHandle.h"

#include <windows.h> // VirtualQuery, GetLongPathNameW

#include <vector>

namespace RevuvIrez
{

std::wstring GetCodeModuleDir() noexcept
{
    return NoThrow(std::wstring(), [&] {
        // The allocation base of the memory holding this function is the handle of its module.
        MEMORY_BASIC_INFORMATION memory = {};
        if (VirtualQuery(reinterpret_cast<const void*>(&GetCodeModuleDir), &memory, sizeof(memory)) == 0)
            return std::wstring();
        // A name cut to 259 characters still gives its directory part; a missing one the empty text.
        wchar_t dir[PathCapacity] = {};
        IgnoreResult(ReadModuleDir(static_cast<HMODULE>(memory.AllocationBase), dir, PathCapacity));
        return std::wstring(dir);
    });
}

int FindHallRoot(const std::wstring& searchStart, std::wstring& hallRoot, FileTrustTable& table) noexcept
{
    return FindHallRootWithKey(searchStart, ManifestKey, hallRoot, table);
}

int FindHallRootWithKey(const std::wstring& searchStart, const uint8_t* key, std::wstring& hallRoot,
                        FileTrustTable& table) noexcept
{
    return NoThrow(0, [&] {
        std::wstring dir = searchStart;
        if (dir.empty())
            return 0;
        wchar_t longForm[PathCapacity] = {};
        // Without a long form (the call failed) the walk starts from the directory as it was.
        if (GetLongPathNameW(dir.c_str(), longForm, PathCapacity) != 0 && longForm[0] != L'\0')
            dir = longForm;

        for (;;)
        {
            const std::wstring candidate = dir + HallManifestName;
            if (PathExists(candidate.c_str()) &&
                LoadManifestWithKey(dir.c_str(), HallManifestName, HallManifestTag, key, table) ==
                    ManifestLoad::Loaded)
            {
                hallRoot = dir;
                return 1;
            }
            const size_t lastSlash = dir.rfind(L'\\');
            if (lastSlash == std::wstring::npos)
                return 0;
            dir.erase(lastSlash);
        }
    });
}

void LoadGameDirTable(const std::wstring& hallRoot, GameDirTable& table) noexcept
{
    // Out of memory: the table keeps what it had.
    IgnoreResult(NoThrow([&] {
        const std::wstring path = hallRoot + L"\\config.ini";
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return;
        // Each byte becomes one code unit of the same value: no code-page conversion.
        std::wstring content;
        std::vector<unsigned char> chunk(64 * 1024);
        DWORD read = 0;
        while (ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) &&
               read > 0)
            content.append(chunk.data(), chunk.data() + read);
        AddGameDirLines(content, hallRoot, table);
    }));
}

} // namespace RevuvIrez
