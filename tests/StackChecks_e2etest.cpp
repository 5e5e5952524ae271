// The stack checks of the shipped compiler settings, in a program and a library built with them: a write
// past a local array, or a checked copy that would run past one, ends the process at once with
// STATUS_STACK_BUFFER_OVERRUN and runs none of its exception handlers; each image's guard is seeded
// apart, anew in each process.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

using namespace TestHarness;

namespace
{

// What Windows gives a failed /GS check and __fastfail, as exit code.
constexpr DWORD StackBufferOverrun = 0xC0000409;
// The probe's exit code when a write past an array came back unnoticed.
constexpr DWORD WroteUnchecked = 4;
// What hardening/StackGuard.c starts the guard with, before it is seeded.
constexpr unsigned long UnseededGuard = 0x2B992DDF;

struct ProbeRun
{
    DWORD ExitCode;
    std::string Output;
};

ProbeRun RunProbe(const std::wstring& arguments)
{
    TempDir records;
    ProcessOptions options;
    options.Arguments = arguments;
    options.StandardOutput = records / L"out.txt";
    const DWORD exitCode = RunToEnd(ExeDir() + L"\\StackCheckProbe.exe", options);
    return {exitCode, ReadText(options.StandardOutput)};
}

struct WriteCase
{
    const wchar_t* Arguments;
    DWORD ExitCode;
};

TEST(StackChecks, WritesPastALocalArrayEndTheProcessAtOnce)
{
    // The arrays hold 16 bytes, and each function's guard copy lies right after its array: 17 is one
    // byte past.
    const WriteCase cases[] = {
        {L"local 16", 0},   {L"local 17", StackBufferOverrun},
        {L"copy 16", 0},    {L"copy 17", StackBufferOverrun},
        {L"library 16", 0}, {L"library 17", StackBufferOverrun},
    };
    for (const WriteCase& write : cases)
    {
        SCOPED_TRACE(Narrow(write.Arguments));
        const ProbeRun run = RunProbe(write.Arguments);
        EXPECT_EQ(write.ExitCode, run.ExitCode)
            << (run.ExitCode == WroteUnchecked ? "the write past the array came back unnoticed"
                                               : "exit code 5: an exception handler ran");
        // A write that fits prints the sum of what it wrote; one that does not never gets to print.
        EXPECT_EQ(write.ExitCode == 0, !run.Output.empty()) << run.Output;
    }
}

// The probe's guard and its library's, in hex, or none when the line is not two of them.
bool ReadGuards(const std::string& line, unsigned long& program, unsigned long& library)
{
    return std::sscanf(line.c_str(), "%8lx %8lx", &program, &library) == 2;
}

TEST(StackChecks, EachImageSeedsItsGuardAnewInEachProcess)
{
    unsigned long first[2] = {}, second[2] = {};
    const ProbeRun one = RunProbe(L"guards");
    const ProbeRun two = RunProbe(L"guards");
    ASSERT_EQ(0u, one.ExitCode);
    ASSERT_EQ(0u, two.ExitCode);
    ASSERT_TRUE(ReadGuards(one.Output, first[0], first[1])) << one.Output;
    ASSERT_TRUE(ReadGuards(two.Output, second[0], second[1])) << two.Output;
    for (const unsigned long guard : {first[0], first[1], second[0], second[1]})
    {
        EXPECT_NE(UnseededGuard, guard) << "a guard was never seeded";
        // The lowest byte is zero, which a string copy cannot write back as it was.
        EXPECT_EQ(0u, guard & 0xFF) << std::hex << guard;
        EXPECT_NE(0u, guard);
    }
    EXPECT_NE(first[0], first[1]) << "the program and the library share a guard";
    EXPECT_NE(first[0], second[0]) << "the program's guard is the same in two processes";
    EXPECT_NE(first[1], second[1]) << "the library's guard is the same in two processes";
}

} // namespace
