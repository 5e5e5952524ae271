// What the programs under test leave behind to be read: the stand-in components' journal, the records
// of the stand-in log library's log files, and the trust log.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace TestHarness
{

// The journal of the stand-in components: one entry per line, in the order they were written.
std::vector<std::wstring> ReadJournal(const std::wstring& path);
// Whether the journal holds entry.
[[nodiscard]] bool Contains(const std::vector<std::wstring>& journal, const std::wstring& entry);
// Polls the journal at path until done() holds for it; false on time-out.
[[nodiscard]] bool WaitForJournal(const std::wstring& path,
                                  const std::function<bool(const std::vector<std::wstring>&)>& done,
                                  DWORD timeoutMs = 15000);

// The records of a log file of the stand-in log library, each "[switch] Level: text": its lines
// without their time stamp, process id and CR.
std::vector<std::string> LogRecords(const std::wstring& path);

// The messages of the trust log at path, written by program: each line's "<program> <local time> "
// head and its CR LF end are checked.
std::vector<std::string> TrustLogMessages(const std::wstring& path, const std::wstring& program);
// The head of the trust check's messages about path, checked for the caller tag.
std::string TrustMessagePrefix(const std::wstring& tag, const std::wstring& path);

} // namespace TestHarness
