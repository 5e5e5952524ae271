// The --exclude patterns of a scan: wildcards against a file's path relative to the folder sealed.
// Pure text code: no Windows header.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace RevuvIrez
{

// One pattern, matched against relative paths ("Bin\Tools\x.dll") as follows:
// - "/" and "\" are the same separator; a leading ".\" and a trailing separator are dropped.
// - ASCII letters match without regard to case, as the host's lookup keys are compared; every other
//   character matches only itself.
// - "?" matches one character and "*" any run of characters, neither of them a separator; "**"
//   matches any run, separators included. "**" as a whole part ("**\x.dll", "a\**\b") matches any
//   number of whole folders, none included, so "**\x.dll" is also the root's x.dll and "a\**\b" is a\b.
// - A pattern without a separator is tried on every part of the path (a folder's or the file's name),
//   so "Tools" leaves out every folder named Tools and "*.tmp.dll" every such file, at any depth.
//   A pattern with one is tried on the whole path and on each folder the path lies in, so "Redist\x64"
//   leaves out everything below that folder.
class ExcludePattern
{
public:
    explicit ExcludePattern(const std::wstring& pattern);

    // Whether the pattern leaves out the file or folder at relativePath.
    [[nodiscard]] bool Matches(const std::wstring& relativePath) const;
    // The pattern as given.
    const std::wstring& Text() const noexcept { return Given; }
    // Why the pattern as written likely misses what was meant, or null: it is matched against
    // relative paths, so an absolute one or one with a leading separator matches nothing.
    [[nodiscard]] const wchar_t* FormWarning() const noexcept;
    // How often Matches found a match, counted together with every copy of this pattern.
    [[nodiscard]] size_t Hits() const noexcept { return *HitCount; }

private:
    std::wstring Given;
    std::wstring Pattern; // separators as "\", letters lower-cased
    bool WholePath = false;
    std::shared_ptr<size_t> HitCount = std::make_shared<size_t>(0); // shared by copies: one run's count
};

// Whether any of the patterns leaves out relativePath.
[[nodiscard]] bool AnyExcludes(const std::vector<ExcludePattern>& patterns, const std::wstring& relativePath);

} // namespace RevuvIrez
