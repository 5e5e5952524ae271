#include "CheckFileTrust.h"

#include "DamagedFilesPrompt.h"
#include "TrustLog.h"
#include "TrustLookupKey.h"
#include "TrustSettings.h"
#include "manifest/FileTrustMatch.h"
#include "manifest/HallDiscovery.h"
#include "manifest/ManifestLoader.h"
#include "util/PathHelpers.h"
#include "util/TextPass.h"

#include <windows.h> // GetLongPathNameW, GetPrivateProfileIntW

#include <string>

namespace RevuvIrez
{

namespace
{
// Process-wide state of the check. Set once by the first call; never reset.
bool TrustCheckInitialised = false;
int DebugTraceFlag = 0;
int SignCheckDisabled = 0;

// Created on the first call with both arguments, HallRootDir first, and destroyed at process exit.
struct TrustContainers
{
    std::wstring& HallRootDir;
    FileTrustTable& Table;
};

TrustContainers Containers()
{
    static std::wstring hallRootDir;
    static FileTrustTable fileTrustTable;
    return {hallRootDir, fileTrustTable};
}

// The game-directory pass of the first call: one manifest per game the settings name.
void LoadGameManifests(const std::wstring& prefix, const std::wstring& hallRoot, FileTrustTable& table,
                       int gameCheckCount)
{
    const std::wstring auxIni = hallRoot + AuxIniName;
    TraceTrustStep(prefix.c_str(), L"Enable Check Game Dir", DebugTraceFlag);
    GameDirTable games;
    LoadGameDirTable(hallRoot, games);
    bool allGamesLoaded = true;
    for (int i = 0; i < gameCheckCount; ++i)
    {
        const std::wstring key = GameKey(i);
        // A missing key leaves the name empty, which names no game; the count is not needed.
        wchar_t gameName[PathCapacity] = {};
        (void)GetPrivateProfileStringW(AuxIniSection, key.c_str(), L"", gameName, PathCapacity,
                                       auxIni.c_str());
        const auto game = games.find(LowerAsciiLetters(gameName));
        if (game == games.end() || !PathExists(game->second.c_str()))
            continue;
        if (LoadManifest(game->second.c_str(), GameManifestName, gameName, table) != 0)
        {
            OutputDebugStringW(
                (L"CheckFileTrust: Load Game File " + std::wstring(gameName) + L" Failed\n").c_str());
            allGamesLoaded = false;
        }
    }
    if (!allGamesLoaded)
    {
        WriteTrustLog((prefix + L" GetGameCheckInfo Failed").c_str());
        // The answer is not used: unless the prompt ends the process, the check of the file goes on.
        (void)ShowDamagedFilesPrompt(prefix.c_str(), DebugTraceFlag);
    }
}

// The first call's work: the hall manifest, the settings and the game manifests.
void InitialiseTrustCheck(const std::wstring& prefix, TrustContainers containers)
{
    TrustCheckInitialised = true; // before any work, so neither a failure nor a nested call repeats it

    int gameCheckCount = 0;
    if (FindHallRoot(containers.HallRootDir, containers.Table))
    {
        const std::wstring debugIni = containers.HallRootDir + DebugIniName;
        const std::wstring auxIni = containers.HallRootDir + AuxIniName;
        DebugTraceFlag =
            static_cast<int>(GetPrivateProfileIntW(DebugIniSection, TraceFlagKey, 0, debugIni.c_str()));
        SignCheckDisabled =
            static_cast<int>(GetPrivateProfileIntW(AuxIniSection, DisableKey, 0, auxIni.c_str()));
        if (SignCheckDisabled == 0)
            SignCheckDisabled = static_cast<int>(
                GetPrivateProfileIntW(DebugIniSection, DisableSignCheckKey, 0, debugIni.c_str()));
        gameCheckCount =
            static_cast<int>(GetPrivateProfileIntW(AuxIniSection, GameCountKey, 0, auxIni.c_str()));
    }
    else
    {
        WriteTrustLog((prefix + L" GetHallCheckInfo Failed").c_str());
        // The button is traced whatever the settings say. The answer is not used: unless the prompt ends
        // the process, the check of the file goes on.
        (void)ShowDamagedFilesPrompt(prefix.c_str(), 1);
    }

    if (SignCheckDisabled != 1 && gameCheckCount != 0)
        LoadGameManifests(prefix, containers.HallRootDir, containers.Table, gameCheckCount);
}

int CheckFileTrustImpl(const wchar_t* path, const wchar_t* callerTag)
{
    wchar_t longPath[PathCapacity] = {};
    (void)GetLongPathNameW(path, longPath, PathCapacity); // a failure leaves the long path empty
    longPath[PathCapacity - 1] = L'\0';
    const std::wstring prefix = L"CheckFileTrust: {" + std::wstring(callerTag) + L"} " + longPath + L"; ";

    TrustContainers containers = Containers();
    if (!TrustCheckInitialised)
        InitialiseTrustCheck(prefix, containers);

    if (SignCheckDisabled == 1)
    {
        TraceTrustStep(prefix.c_str(), L"Check Closed", DebugTraceFlag);
        return 1;
    }

    const std::wstring key = NormalizeTrustLookupKey(longPath);
    FileTrustRecord* const entry = containers.Table.Find(key);
    if (entry == nullptr || entry->Visited != 0)
        return 1;

    entry->Visited = 1; // before the file is read: each file is verified once, whatever the verdict
    const TrustMatch match = MatchFileTrust(key.c_str(), *entry);
    if (match == TrustMatch::Matched)
    {
        TraceTrustStep(prefix.c_str(), L"PE Md5 Matched", DebugTraceFlag);
        return 1;
    }
    if (match == TrustMatch::AnalyzeFailed)
    {
        WriteTrustLog((prefix + L" Analyze PE Failed").c_str());
        TraceTrustStep(prefix.c_str(), L"Analyze PE Failed", DebugTraceFlag);
    }
    WriteTrustLog((prefix + L" MD5 match failed").c_str());
    return ShowDamagedFilesPrompt(prefix.c_str(), DebugTraceFlag);
}
} // namespace

int CheckFileTrust(const wchar_t* path, const wchar_t* callerTag) noexcept
{
    if (path == nullptr || callerTag == nullptr)
        return 1;
    try
    {
        return CheckFileTrustImpl(path, callerTag);
    }
    catch (...)
    {
        // Out of memory while building texts: the caller loads the library as it would after a pass.
        return 1;
    }
}

} // namespace RevuvIrez
