#include "TrustPolicy.h"

#include "TrustSettings.h"
#include "util/BoundedText.h" // PathCapacity
#include "util/IgnoreResult.h"
#include "util/Timeline.h"

#include <windows.h> // GetPrivateProfileIntW, GetPrivateProfileStringW

namespace RevuvIrez
{

namespace
{
// GetPrivateProfileIntW gives a UINT; the check keeps every setting as a signed 32-bit value, so a
// negative count stays negative and reads no key.
int ReadSetting(const wchar_t* section, const wchar_t* key, const std::wstring& file) noexcept
{
    return static_cast<int>(GetPrivateProfileIntW(section, key, /* nDefault */ 0, file.c_str()));
}

// A missing key leaves the name empty, which names no game.
std::wstring ReadGameName(const std::wstring& auxIni, int index)
{
    wchar_t name[PathCapacity] = {};
    IgnoreResult(GetPrivateProfileStringW(AuxIniSection, GameKey(index).c_str(), /* lpDefault */ L"", name,
                                          PathCapacity, auxIni.c_str()));
    return name;
}
} // namespace

TrustSwitch TrustPolicy::OffSwitch() const
{
    if (Disable == 1)
        return {AuxIni, AuxIniSection, DisableKey};
    if (Disable == 0 && DisableSignCheck == 1)
        return {DebugIni, DebugIniSection, DisableSignCheckKey};
    return {};
}

void ReadTrustPolicy(const std::wstring& hallRoot, GameKeys keys, TrustPolicy& policy,
                     TrustPolicySteps* steps)
{
    policy.HallRoot = hallRoot;
    policy.AuxIni = hallRoot + AuxIniName;
    policy.DebugIni = hallRoot + DebugIniName;
    REVUVIREZ_TIMELINE_BEGIN(SettingsReads);
    policy.TraceFlag = ReadSetting(DebugIniSection, TraceFlagKey, policy.DebugIni);
    policy.Disable = ReadSetting(AuxIniSection, DisableKey, policy.AuxIni);
    if (policy.Disable == 0)
        policy.DisableSignCheck = ReadSetting(DebugIniSection, DisableSignCheckKey, policy.DebugIni);
    policy.GameCount = ReadSetting(AuxIniSection, GameCountKey, policy.AuxIni);
    REVUVIREZ_TIMELINE_END(SettingsReads);

    if (keys == GameKeys::OfTheGamePass && !policy.RunsGamePass())
        return;
    if (steps != nullptr)
        steps->BeforeGameKeys(policy);
    for (int i = 0; i < policy.GameCount; ++i)
    {
        REVUVIREZ_TIMELINE_BEGIN(GameKeys);
        policy.GameNames.push_back(ReadGameName(policy.AuxIni, i));
        REVUVIREZ_TIMELINE_END(GameKeys);
        if (steps != nullptr)
            steps->GameKeyRead(policy, policy.GameNames.back());
    }
}

} // namespace RevuvIrez
