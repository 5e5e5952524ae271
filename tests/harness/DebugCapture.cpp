#include "DebugCapture.h"

#include <gtest/gtest.h>

namespace TestHarness
{

DebugCapture::DebugCapture()
{
    if (!Reader.Start())
        ADD_FAILURE() << "cannot set up the DBWIN reader: error " << GetLastError();
}

DebugCapture::~DebugCapture()
{
    Reader.Stop();
}

void DebugCapture::Sync()
{
    if (!Reader.Sync())
        ADD_FAILURE() << "debugger output did not arrive within 15 s";
}

std::vector<std::string> DebugCapture::Lines(DWORD processId)
{
    std::vector<std::string> lines;
    for (const auto& entry : Reader.Lines())
    {
        if (entry.first == processId)
            lines.push_back(entry.second);
    }
    return lines;
}

void DebugCapture::Clear()
{
    Reader.Clear();
}

} // namespace TestHarness
