// What the tests share, one header per concept; this header includes them all, so that a test needs
// one include line:
//   Utf8Text.h       UTF-8 and UTF-16 conversions, lines of a text
//   Files.h          temporary folders, whole-file reads and writes, listings, copies, file times
//   PEDamage.h       damage done on purpose to PE files
//   Processes.h      child processes with an environment of their own
//   DebugCapture.h   the debugger output of the prefix's processes
//   BoxAnswerer.h    message boxes answered from another thread
//   Journal.h        the stand-ins' journal, the log library's records, the trust log
//   InstalledHall.h  the installed hall copied, run and started
#pragma once

#include "BoxAnswerer.h"
#include "DebugCapture.h"
#include "Files.h"
#include "InstalledHall.h"
#include "Journal.h"
#include "PEDamage.h"
#include "Processes.h"
#include "Utf8Text.h"
