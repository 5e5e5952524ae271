// Adds games to an installed hall for the start-up benchmark's game pass (not a test):
//
//   GameHall.exe HALL_DIR GAMES RECORDS
//
// Each game NNN gets a folder GameNNN below the hall with a GameSeal.dat of RECORDS records, sealed under
// the build's key, and a line in the hall's config.ini; Config\Dynamic\AuxClientData.ini is written anew
// to name every game in turn. The files the records list are not written: the host looks up only the
// libraries it loads, so the pass reads, decrypts and inserts every record and checks none of them.
#include "manifest/HallDiscovery.h" // GameManifestName
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestWriter.h"
#include "tools/seal/SealRandom.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace RevuvIrez;

namespace
{

[[nodiscard]] bool WriteBytes(const std::wstring& path, const void* bytes, size_t size, DWORD disposition)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, /* dwShareMode */ 0,
                                        /* lpSecurityAttributes */ nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL,
                                        /* hTemplateFile */ nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes, static_cast<DWORD>(size), &written, nullptr) &&
           written == size;
}

[[nodiscard]] bool WriteText(const std::wstring& path, const std::wstring& text, DWORD disposition)
{
    const std::string bytes(text.begin(), text.end()); // ASCII only
    return WriteBytes(path, bytes.data(), bytes.size(), disposition);
}

// The manifest of the game name, of count records of files in its Bin folder.
[[nodiscard]] bool SealGame(const std::wstring& path, const std::wstring& name, int count)
{
    std::vector<ManifestRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        records[static_cast<size_t>(i)].Path = L"Bin\\Module" + std::to_wstring(i) + L".dll";
        records[static_cast<size_t>(i)].EntryPoint = 0x1000u + static_cast<uint32_t>(i);
    }
    std::vector<uint8_t> body;
    std::vector<uint8_t> stream;
    SealNoise noise;
    return BuildManifestBody(name, ManifestVersion, records, body) && MakeSealNoise(noise) &&
           EncryptManifestData(body.data(), static_cast<int32_t>(body.size()), ManifestKey, noise, stream) &&
           WriteBytes(path, stream.data(), stream.size(), CREATE_ALWAYS);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 || _wtoi(argv[2]) <= 0 || _wtoi(argv[3]) <= 0)
    {
        fwprintf(stderr, L"usage: GameHall HALL_DIR GAMES RECORDS\n");
        return 2;
    }
    const std::wstring hall = argv[1];
    const int games = _wtoi(argv[2]);
    const int records = _wtoi(argv[3]);
    std::wstring config = L"\r\n";
    std::wstring aux = L"[FileSignCheck]\r\nDisable=0\r\nGameNum=" + std::to_wstring(games) + L"\r\n";
    for (int game = 0; game < games; ++game)
    {
        wchar_t name[16] = {};
        std::swprintf(name, 16, L"Game%03d", game);
        const std::wstring dir = hall + L"\\" + name;
        if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return 1;
        if (!SealGame(dir + GameManifestName, name, records))
        {
            fwprintf(stderr, L"GameHall: cannot seal %ls\n", dir.c_str());
            return 1;
        }
        config += L"ConfPath=" + std::wstring(name) + L"\\\\" + name + L".ini\r\n";
        aux += L"Game" + std::to_wstring(game) + L"=" + name + L"\r\n";
    }
    if (!WriteText(hall + L"\\config.ini", config, OPEN_ALWAYS) ||
        !WriteText(hall + L"\\Config\\Dynamic\\AuxClientData.ini", aux, CREATE_ALWAYS))
    {
        fwprintf(stderr, L"GameHall: cannot write the settings below %ls\n", hall.c_str());
        return 1;
    }
    return 0;
}
