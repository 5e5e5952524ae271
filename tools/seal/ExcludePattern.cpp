#include "ExcludePattern.h"

#include "util/TextPass.h" // LowerAscii

#include <vector>

namespace RevuvIrez
{

namespace
{
std::wstring Normalised(std::wstring text)
{
    for (wchar_t& unit : text)
        unit = unit == L'/' ? L'\\' : LowerAscii(unit);
    return text;
}

// The pattern's pieces: a character, "?", "*", "**", or "**\" as a whole part.
enum class PieceKind
{
    Unit,
    AnyOne,
    RunInPart,
    AnyRun,
    AnyFolders, // "**\" at the start or after a separator: nothing, or any run that ends in a separator
};

struct Piece
{
    PieceKind Kind;
    wchar_t Unit;
};

std::vector<Piece> Pieces(const std::wstring& pattern)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] == L'*')
        {
            const bool any = i + 1 < pattern.size() && pattern[i + 1] == L'*';
            const bool partStart = i == 0 || pattern[i - 1] == L'\\';
            while (i + 1 < pattern.size() && pattern[i + 1] == L'*')
                ++i; // "***" is "**"
            if (any && partStart && i + 1 < pattern.size() && pattern[i + 1] == L'\\')
            {
                ++i; // the separator is part of the piece, so that it can match no folder at all
                pieces.push_back({PieceKind::AnyFolders, 0});
            }
            else
                pieces.push_back({any ? PieceKind::AnyRun : PieceKind::RunInPart, 0});
        }
        else if (pattern[i] == L'?')
            pieces.push_back({PieceKind::AnyOne, 0});
        else
            pieces.push_back({PieceKind::Unit, pattern[i]});
    }
    return pieces;
}

// Wildcard matching by dynamic programming from the ends backwards, so that a pattern with many stars
// costs the product of the two lengths and never more. text is normalised as the pattern is.
bool WildcardMatch(const std::vector<Piece>& pieces, const std::wstring& text)
{
    const size_t t = text.size();
    // rest[j]: the pieces behind the current one match text[j..].
    std::vector<unsigned char> rest(t + 1, 0);
    std::vector<unsigned char> here(t + 1, 0);
    rest[t] = 1;
    for (size_t i = pieces.size(); i-- > 0;)
    {
        const Piece& piece = pieces[i];
        bool folderRun = false; // AnyFolders: some separator at or after j has the rest match behind it
        for (size_t j = t + 1; j-- > 0;)
        {
            const bool more = j < t;
            switch (piece.Kind)
            {
            case PieceKind::Unit:
                here[j] = more && text[j] == piece.Unit && rest[j + 1];
                break;
            case PieceKind::AnyOne:
                here[j] = more && text[j] != L'\\' && rest[j + 1];
                break;
            case PieceKind::RunInPart:
                here[j] = rest[j] || (more && text[j] != L'\\' && here[j + 1]);
                break;
            case PieceKind::AnyRun:
                here[j] = rest[j] || (more && here[j + 1]);
                break;
            case PieceKind::AnyFolders:
                folderRun = folderRun || (more && text[j] == L'\\' && rest[j + 1]);
                here[j] = rest[j] || folderRun;
                break;
            }
        }
        here.swap(rest);
    }
    return rest[0] != 0;
}
} // namespace

ExcludePattern::ExcludePattern(const std::wstring& pattern) : Given(pattern), Pattern(Normalised(pattern))
{
    while (Pattern.compare(0, 2, L".\\") == 0)
        Pattern.erase(0, 2);
    while (!Pattern.empty() && Pattern.back() == L'\\')
        Pattern.pop_back();
    WholePath = Pattern.find(L'\\') != std::wstring::npos;
}

bool ExcludePattern::Matches(const std::wstring& relativePath) const
{
    if (Pattern.empty())
        return false;
    const std::vector<Piece> pieces = Pieces(Pattern);
    const std::wstring path = Normalised(relativePath);
    size_t start = 0;
    for (;;)
    {
        const size_t end = path.find(L'\\', start);
        const std::wstring candidate =
            WholePath ? path.substr(0, end)
                      : path.substr(start, end == std::wstring::npos ? end : end - start);
        if (WildcardMatch(pieces, candidate))
        {
            ++*HitCount;
            return true;
        }
        if (end == std::wstring::npos)
            return false;
        start = end + 1;
    }
}

const wchar_t* ExcludePattern::FormWarning() const noexcept
{
    const std::wstring& text = Given;
    const bool drive = text.size() >= 2 && text[1] == L':' &&
                       ((text[0] >= L'a' && text[0] <= L'z') || (text[0] >= L'A' && text[0] <= L'Z'));
    if (drive)
        return L"is an absolute path, but patterns are matched against paths relative to the manifest's "
               L"folder";
    if (!text.empty() && (text[0] == L'\\' || text[0] == L'/'))
        return L"begins with a separator, but patterns are matched against paths relative to the manifest's "
               L"folder, which never do";
    return nullptr;
}

bool AnyExcludes(const std::vector<ExcludePattern>& patterns, const std::wstring& relativePath)
{
    // Every pattern is tried, also after one matched: a pattern that leaves out only what another also
    // does still leaves it out, and is not one that left out nothing.
    bool excluded = false;
    for (const ExcludePattern& pattern : patterns)
        excluded = pattern.Matches(relativePath) || excluded;
    return excluded;
}

} // namespace RevuvIrez
