#include "DamagedHallAnsweredOk.h"

#include "PEDamage.h"
#include "Utf8Text.h" // HasLineWith

#include <gtest/gtest.h>

#include <windows.h> // WritePrivateProfileStringW, IDOK

namespace TestHarness
{

void TraceTrustCheck(const InstalledHall& hall)
{
    ASSERT_TRUE(WritePrivateProfileStringW(L"REVUVIREZ", L"ScriboDebugger", L"1",
                                           (hall / L"Config\\Original\\RevuvIrezDebug.ini").c_str()));
}

void DamageAndAnswerOk(InstalledHall& hall, const std::wstring& browserLog)
{
    DamageCode(hall / L"Common\\Scribo.dll");
    hall.ResealBeforeRun = false;
    hall.PromptAnswer = IDOK;
    CopyFileTo(ExeDir() + L"\\iexplore.exe", hall / L"iexplore.exe");
    hall.Options.Environment[L"REVUVIREZ_IEXPLORE_LOG"] = browserLog;
}

void ExpectAnsweredOk(const InstalledHall::Result& result)
{
    EXPECT_EQ(1u, result.Prompts.size());
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\Scribo.dll; Click OK Btn, Terminate Process and Open URL"));
}

} // namespace TestHarness
