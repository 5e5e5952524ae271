#include "Journal.h"

#include "Files.h"
#include "Processes.h" // WaitUntil
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace TestHarness
{

std::vector<std::wstring> ReadJournal(const std::wstring& path)
{
    std::vector<std::wstring> entries;
    for (const std::string& line : SplitLines(ReadText(path)))
        entries.push_back(Widen(line));
    return entries;
}

bool Contains(const std::vector<std::wstring>& journal, const std::wstring& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

bool WaitForJournal(const std::wstring& path,
                    const std::function<bool(const std::vector<std::wstring>&)>& done, DWORD timeoutMs)
{
    return WaitUntil([&] { return done(ReadJournal(path)); }, timeoutMs);
}

std::vector<std::string> LogRecords(const std::wstring& path)
{
    std::vector<std::string> records;
    for (std::string line : SplitLines(ReadText(path)))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find('[');
        // A line that is no record is kept whole, so that a comparison shows it.
        records.push_back(start == std::string::npos ? line : line.substr(start));
    }
    return records;
}

std::vector<std::string> TrustLogMessages(const std::wstring& path, const std::wstring& program)
{
    std::vector<std::string> messages;
    const std::string head = Narrow(program) + " ";
    const std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    for (std::string line : SplitLines(ReadText(path)))
    {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a trust-log line without CR LF";
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(0u, line.rfind(head, 0)) << line;
        EXPECT_TRUE(line.size() >= head.size() + 20 && std::regex_match(line.substr(head.size(), 20), time))
            << line;
        messages.push_back(line.size() > head.size() + 20 ? line.substr(head.size() + 20) : line);
    }
    return messages;
}

std::string TrustMessagePrefix(const std::wstring& tag, const std::wstring& path)
{
    return "CheckFileTrust: {" + Narrow(tag) + "} " + Narrow(path) + "; ";
}

} // namespace TestHarness
