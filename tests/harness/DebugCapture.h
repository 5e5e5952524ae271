// The debugger output of the processes of the Wine prefix, captured for a test.
#pragma once

#include "tools/debugview/DebugOutputReader.h"

#include <windows.h>

#include <string>
#include <vector>

namespace TestHarness
{

// Lines sent with OutputDebugString by any process of the prefix while the capture lives.
//
// The DBWIN buffer and events are shared by the whole prefix and allow one reader at a time, so a
// capture holds the reader's named mutex for its whole life: tests that capture run one after another,
// also across test programs that ctest starts in parallel, and after the hall demo. Tests that start the
// host take one too, which also keeps their windows, message boxes and leftover processes apart.
class DebugCapture
{
public:
    // Starts reading; a failure fails the test.
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Waits until every line sent before this call has been read; fails the test on time-out.
    void Sync();
    // The lines of one process, in order (non-ASCII characters arrive as '?').
    std::vector<std::string> Lines(DWORD processId);
    // Forgets what was read so far.
    void Clear();

private:
    RevuvIrez::DebugOutputReader Reader;
};

} // namespace TestHarness
