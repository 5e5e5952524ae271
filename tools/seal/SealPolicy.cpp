/*
 * Reads, checks, merges and rewrites the hall's file of exclusion patterns. ReadSealPolicy loads
 * the bytes and has ParseSealPolicy turn them into two lists, and UnitePatterns joins these with
 * the command line's patterns, marking each with its source. That mark drives the writing:
 * PolicyNeedsWriting looks for a pattern marked as from the command line, and PolicyFileBytes
 * appends just those to the bytes kept from reading. A pattern should pass PolicyCanHold before it
 * is written, or it will not read back the same.
 */
#include "SealPolicy.h"

#include "SealFiles.h" // FileProblem

#include "util/TextLines.h"
#include "util/UniqueHandle.h"
#include "util/Utf8Conversion.h"

#include <windows.h>

#include <algorithm>

namespace RevuvIrez
{

namespace
{
// These three names must stay in lower case: IsName folds only the text from the file, so a
// capital here would never match.
constexpr wchar_t SectionName[] = L"exclude";
constexpr wchar_t KeyName[] = L"pattern";
constexpr wchar_t IfPresentKeyName[] = L"ifpresent";

// What a new policy file starts with.
constexpr char PolicyHeader[] =
    "; The sealing policy of this hall, read by RevuvIrezSeal create --hall and verify --hall (the host\r\n"
    "; never reads it): each Pattern= line leaves out what an --exclude PATTERN would, so that verify\r\n"
    "; leaves out what create left out. Run \"RevuvIrezSeal --help\" for the patterns.\r\n";

// The result is a view into the caller's characters and lives no longer than they do. For "  a b "
// the first kept index is 2 and the last is 4, which gives 4 - 2 + 1 = 3 characters, "a b".
std::wstring_view Trimmed(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L" \t");
    // Text of blanks alone has no first character to keep, and substr would throw for a start of
    // npos.
    if (first == std::wstring_view::npos)
        return std::wstring_view();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Whether text is name (lower case) without regard to ASCII case.
bool IsName(std::wstring_view text, const wchar_t* name)
{
    const std::wstring_view expected(name);
    // The sizes are compared first because std::equal reads as many characters from expected as
    // text has.
    return text.size() == expected.size() &&
           std::equal(text.begin(), text.end(), expected.begin(), [](wchar_t left, wchar_t right) {
               return (left >= L'A' && left <= L'Z' ? left - L'A' + L'a' : left) == right;
           });
}

// Goes by the byte-order mark alone, in either byte order. A file shorter than two bytes simply
// does not match.
bool IsUtf16(const std::string& bytes)
{
    return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
}

// Reads the whole file. false with the error kept in error.
[[nodiscard]] bool ReadWholeFile(const std::wstring& path, std::string& bytes, DWORD& error)
{
    // Sharing is for reading only, so the open fails while another process has the file open for
    // writing, and no one can open it to write between the size query and the read.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size))
    {
        error = GetLastError();
        return false;
    }
    // A policy holds a few lines; a file of megabytes is no policy.
    constexpr LONGLONG MaxPolicyBytes = 1 << 20;
    // A file of exactly 1,048,576 bytes still passes. The limit also keeps the casts of the size
    // below from losing anything.
    if (size.QuadPart > MaxPolicyBytes)
    {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file is read successfully without a call; a read that delivers fewer bytes than the
    // size counts as a failure.
    if (!bytes.empty() &&
        (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
    {
        error = GetLastError();
        return false;
    }
    return true;
}
} // namespace

bool ParseSealPolicy(const std::string& bytes, std::vector<std::wstring>& patterns,
                     std::vector<std::wstring>& ifPresent, std::wstring& problem)
{
    // Tested before decoding, since neither FF nor FE can occur in UTF-8 and the user would
    // otherwise get only the vaguer message below.
    if (IsUtf16(bytes))
    {
        problem = L"is UTF-16; the policy file must be UTF-8";
        return false;
    }
    std::wstring text;
    if (!ToWide(std::string_view(bytes).substr(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0), CP_UTF8,
                InvalidBytes::Refuse, text))
    {
        problem = L"is not UTF-8";
        return false;
    }
    // Patterns gather here first, so that a bad line further down leaves the caller's lists as
    // they were.
    std::vector<std::wstring> found;
    std::vector<std::wstring> foundIfPresent;
    bool inSection = false;
    int lineNumber = 0;
    for (const std::wstring_view rawLine : SplitLines(text, LineEndCr::Drop))
    {
        // Blank and comment lines count too, so the number agrees with what an editor shows.
        ++lineNumber;
        const std::wstring_view line = Trimmed(rawLine);
        const std::wstring where =
            L"line " + std::to_wstring(lineNumber) + L" (\"" + std::wstring(line) + L"\")";
        // Stands before the skipping of comments, so a NUL is refused there as well. The message
        // gives the number alone, as the quoted line would carry the NUL into it.
        if (line.find(L'\0') != std::wstring_view::npos)
        {
            problem = L"has a NUL character in line " + std::to_wstring(lineNumber);
            return false;
        }
        // A comment has to start its line: "Pattern=a ; b" gives the pattern "a ; b".
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            continue;
        if (line[0] == L'[')
        {
            // A lone "[" fails the test of its last character, so size() - 2 is never taken of a
            // line shorter than two.
            if (line.back() != L']' || !IsName(Trimmed(line.substr(1, line.size() - 2)), SectionName))
            {
                problem = where + L" opens a section other than [Exclude], the only one";
                return false;
            }
            // Never cleared again, so a repeated [Exclude] does no harm. PolicyFileBytes relies on
            // this when it adds the header to a file that has one but no pattern.
            inSection = true;
            continue;
        }
        // The first "=" parts key from value, so "Pattern=a=b" gives the pattern "a=b".
        const size_t equals = line.find(L'=');
        const std::wstring_view key = Trimmed(line.substr(0, equals));
        const bool optional = IsName(key, IfPresentKeyName);
        if (!inSection || equals == std::wstring_view::npos || !(optional || IsName(key, KeyName)))
        {
            problem = where + L" is not a Pattern=PATTERN or IfPresent=PATTERN line of the [Exclude] section";
            return false;
        }
        const std::wstring_view pattern = Trimmed(line.substr(equals + 1));
        if (pattern.empty())
        {
            problem = where + L" gives an empty pattern";
            return false;
        }
        (optional ? foundIfPresent : found).emplace_back(pattern);
    }
    patterns.insert(patterns.end(), found.begin(), found.end());
    ifPresent.insert(ifPresent.end(), foundIfPresent.begin(), foundIfPresent.end());
    return true;
}

bool ReadSealPolicy(const std::wstring& root, SealPolicy& policy, std::wstring& problem)
{
    const std::wstring path = root + SealPolicyName;
    // Clears whatever the caller's policy held, so a missing file leaves it empty.
    policy = SealPolicy();
    if (IsMissing(path))
        return true;
    DWORD error = 0;
    if (!ReadWholeFile(path, policy.Bytes, error))
    {
        problem = path + L": " +
                  (error == ERROR_FILE_TOO_LARGE ? std::wstring(L"larger than a policy file can be (1 MiB)")
                                                 : FileProblem(path));
        return false;
    }
    if (!ParseSealPolicy(policy.Bytes, policy.Patterns, policy.IfPresent, problem))
    {
        // The parser words its reasons to follow the path, as in "is not UTF-8".
        problem = path + L" " + problem;
        return false;
    }
    // Set last: after a failed parse Bytes may be filled while Present is still false.
    policy.Present = true;
    return true;
}

std::wstring PatternSourceName(const PolicyPattern& pattern, const std::wstring& policyFile)
{
    return pattern.Source == PatternSource::PolicyFile ? policyFile : std::wstring(CommandLineSource);
}

// The first to bring a text keeps it, so the order of the loops matters. With Pattern a, IfPresent
// a and b, and b and c given, the result is a (must leave something out), b (may leave out
// nothing) and c, the only one marked as from the command line.
std::vector<PolicyPattern> UnitePatterns(const SealPolicy& policy, const std::vector<std::wstring>& given)
{
    std::vector<PolicyPattern> united;
    const auto add = [&united](const std::wstring& text, PatternSource source, bool mayLeaveOutNothing) {
        if (std::none_of(united.begin(), united.end(),
                         [&text](const PolicyPattern& pattern) { return pattern.Text == text; }))
            united.push_back({text, source, mayLeaveOutNothing});
    };
    for (const std::wstring& text : policy.Patterns)
        add(text, PatternSource::PolicyFile, false);
    for (const std::wstring& text : policy.IfPresent)
        add(text, PatternSource::PolicyFile, true);
    for (const std::wstring& text : given)
        add(text, PatternSource::CommandLine, false);
    return united;
}

bool PolicyNeedsWriting(const std::vector<PolicyPattern>& patterns) noexcept
{
    return std::any_of(patterns.begin(), patterns.end(), [](const PolicyPattern& pattern) {
        return pattern.Source == PatternSource::CommandLine;
    });
}

bool PolicyCanHold(const std::wstring& pattern) noexcept
{
    // The length 3 is spelled out because the literal holds a NUL, at which the string would
    // otherwise end and lose that character.
    return !pattern.empty() && pattern.find_first_of(std::wstring(L"\r\n\0", 3)) == std::wstring::npos &&
           Trimmed(pattern).size() == pattern.size();
}

std::string PolicyFileBytes(const SealPolicy& policy, const std::vector<PolicyPattern>& patterns)
{
    std::string bytes = policy.Present ? policy.Bytes : std::string(PolicyHeader);
    // Without a line end here, the first appended line would run on from the file's last one.
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += "\r\n";
    // The file holds no section header when it holds no pattern yet (only comments, or nothing).
    if (policy.Patterns.empty() && policy.IfPresent.empty())
        bytes += "[Exclude]\r\n";
    for (const PolicyPattern& pattern : patterns)
    {
        // Patterns from the policy file are already in its bytes and would be doubled.
        if (pattern.Source == PatternSource::CommandLine)
            bytes += "Pattern=" + ToUtf8(pattern.Text) + "\r\n";
    }
    return bytes;
}

} // namespace RevuvIrez
