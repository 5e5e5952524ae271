// What the tests share, one header per concept; this header includes them all, so that a test needs
// one include line:
//   Utf8Text.h       UTF-8 and UTF-16 conversions, lines of a text
//   Files.h          temporary folders, whole-file reads and writes, listings, copies, file times
//   FolderLink.h     links to folders, made and removed for a test
//   PEDamage.h       damage done on purpose to PE files
//   Processes.h      child processes with an environment of their own
//   DebugCapture.h   the debugger output of the prefix's processes
//   BoxAnswerer.h    message boxes answered from another thread
//   Journal.h        the stand-ins' journal, the log library's records, the trust log
//   InstalledHall.h  the installed hall copied, run and started
//   ExpectedRun.h    the host's start-up lines and the teardown's journal on a run without faults
//   DamagedHallAnsweredOk.h  the installed hall's log library damaged, the prompt answered OK
#pragma once

#include "BoxAnswerer.h"
#include "DamagedHallAnsweredOk.h"
#include "DebugCapture.h"
#include "ExpectedRun.h"
#include "Files.h"
#include "FolderLink.h"
#include "InstalledHall.h"
#include "Journal.h"
#include "PEDamage.h"
#include "PEFileView.h"
#include "Processes.h"
#include "Utf8Text.h"
