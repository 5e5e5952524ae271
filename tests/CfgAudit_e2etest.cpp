// The Control Flow Guard audit (the clang-audit build), through a probe that makes one indirect call of
// each kind: only a call to code of a guarded image that its table does not list is refused, and the
// log names it and counts it; a call to a listed function, to an image without the guard or to memory of
// no image passes, as on a Windows that enforces the guard.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace TestHarness;

namespace
{

struct AuditCase
{
    const wchar_t* Call;
    bool Refused;
};

const AuditCase Cases[] = {
    {L"listed", false},
    {L"unlisted", true},
    {L"outside", false},
    {L"private", false},
};

size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

TEST(CfgAudit, RefusesOnlyACallToCodeOfAGuardedImageThatItsTableDoesNotList)
{
    for (const AuditCase& audit : Cases)
    {
        SCOPED_TRACE(Narrow(audit.Call));
        const TempDir logs;
        ProcessOptions options;
        options.Arguments = audit.Call;
        options.Environment[L"REVUVIREZ_CFG_AUDIT_DIR"] = logs.Path();
        DWORD processId = 0;
        ASSERT_EQ(0u, RunToEnd(ExeDir() + L"\\CfgAuditProbe.exe", options, &processId));
        const std::string log = ReadText(logs / (std::to_wstring(processId) + L".log"));

        // The probe's own code makes that one checked call; the run time linked in is not instrumented.
        const std::string summary = std::string("checked 1 refused ") + (audit.Refused ? "1" : "0");
        EXPECT_EQ(1u, Count(log, summary + " in CfgAuditProbe.exe\r\n")) << log;
        EXPECT_EQ(audit.Refused ? 1u : 0u, Count(log, "refused: the call that follows CfgAuditProbe.exe+0x"))
            << log;
        if (audit.Refused)
            EXPECT_EQ(1u, Count(log, ", to CfgAuditProbe.exe+0x")) << log;
    }
}

} // namespace
