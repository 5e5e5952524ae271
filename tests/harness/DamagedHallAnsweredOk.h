// A run of the installed hall in which Common\Scribo.dll is damaged and the user answers OK on the
// damaged-files prompt: the host then reads its own version resource and opens the hall's home page in
// the browser, so the run needs the browser recorder beside the host.
#pragma once

#include "InstalledHall.h"

#include <string>

namespace TestHarness
{

// Turns the trust check's trace on in hall's debug settings, so that the host's debugger lines say what
// it decided for each library it checks.
void TraceTrustCheck(const InstalledHall& hall);

// Damages hall's Common\Scribo.dll, keeps Run from sealing the hall again (which would make the damage
// the sealed state), answers the prompt with OK, and puts the browser recorder beside the host, writing
// what it was started with into browserLog.
void DamageAndAnswerOk(InstalledHall& hall, const std::wstring& browserLog);

// Expects of a run that DamageAndAnswerOk prepared, with the trust check's trace on: one prompt, and the
// trace's line of OK on it for Common\Scribo.dll.
void ExpectAnsweredOk(const InstalledHall::Result& result);

} // namespace TestHarness
