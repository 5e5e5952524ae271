// The installed sealing tool run as a process, its standard output and error caught in files.
#pragma once

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace SealTesting
{

// What one run of the tool gave.
struct SealRun
{
    DWORD ExitCode = 0;
    std::vector<std::string> Out; // UTF-8 lines, without their CR
    std::string Err;
};

// Runs the installed tool with its standard output and error sent to files.
class SealTool
{
public:
    // Runs the tool with arguments, and environment set beside the test's own, and waits for its end.
    SealRun Run(const std::wstring& arguments, const std::map<std::wstring, std::wstring>& environment = {})
    {
        // Fresh files for every run: the previous child's copies of its handles may outlive it briefly.
        const std::wstring runNumber = std::to_wstring(++Runs);
        TestHarness::ProcessOptions options;
        options.Arguments = arguments;
        options.Environment = environment;
        // The tool takes its key from the environment too: a key the test's own shell sets is not the run's.
        options.Environment.emplace(L"REVUVIREZ_MANIFEST_KEY", L"");
        options.StandardOutput = Dir / (L"out" + runNumber + L".txt");
        options.StandardError = Dir / (L"err" + runNumber + L".txt");
        SealRun run;
        run.ExitCode = TestHarness::RunToEnd(TestHarness::StagedHallDir() + L"\\RevuvIrezSeal.exe", options);
        for (std::string line : TestHarness::SplitLines(TestHarness::ReadText(options.StandardOutput)))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            run.Out.push_back(line);
        }
        run.Err = TestHarness::ReadText(options.StandardError);
        return run;
    }

private:
    TestHarness::TempDir Dir;
    int Runs = 0;
};

// The fields of one flat JSON object ({"name":"text", number, true or false,...}), strings decoded (escapes,
// \uXXXX and surrogate pairs joined as UTF-16 has them) and numbers as their text. Written apart from the
// tool's code, so that a fault of its escaping shows. Fails the test for text that is no such object.
inline std::map<std::string, std::wstring> ParseJsonLine(const std::string& line)
{
    std::map<std::string, std::wstring> fields;
    size_t at = 0;
    const auto fail = [&line, &at](const char* what) {
        ADD_FAILURE() << what << " at " << at << " in " << line;
        return std::map<std::string, std::wstring>();
    };
    const auto readString = [&line, &at](std::wstring& text) {
        if (at >= line.size() || line[at] != '"')
            return false;
        ++at;
        text.clear();
        while (at < line.size() && line[at] != '"')
        {
            const unsigned char c = static_cast<unsigned char>(line[at++]);
            if (c < 0x20 || c > 0x7E)
                return false; // the tool writes only printable ASCII
            if (c != '\\')
            {
                text += static_cast<wchar_t>(c);
                continue;
            }
            if (at >= line.size())
                return false;
            const char escape = line[at++];
            const std::string simple = "\"\\/bfnrt";
            const std::wstring meant = L"\"\\/\b\f\n\r\t";
            if (simple.find(escape) != std::string::npos)
                text += meant[simple.find(escape)];
            else if (escape == 'u' && at + 4 <= line.size())
            {
                text += static_cast<wchar_t>(std::stoul(line.substr(at, 4), nullptr, 16));
                at += 4;
            }
            else
                return false;
        }
        return at++ < line.size();
    };
    if (line.empty() || line[at++] != '{')
        return fail("no object");
    while (at < line.size() && line[at] != '}')
    {
        std::wstring name;
        if (!readString(name) || at >= line.size() || line[at++] != ':')
            return fail("no field name");
        std::wstring value;
        if (at < line.size() && line[at] == '"')
        {
            if (!readString(value))
                return fail("bad string");
        }
        else if (line.compare(at, 4, "true") == 0 || line.compare(at, 5, "false") == 0)
        {
            value = line[at] == 't' ? L"true" : L"false";
            at += value.size();
        }
        else
        {
            while (at < line.size() && (line[at] == '-' || (line[at] >= '0' && line[at] <= '9')))
                value += static_cast<wchar_t>(line[at++]);
            if (value.empty())
                return fail("bad value");
        }
        fields[TestHarness::Narrow(name)] = value;
        if (at < line.size() && line[at] == ',')
            ++at;
    }
    if (at + 1 != line.size())
        return fail("text behind the object");
    return fields;
}

} // namespace SealTesting
