#include "SettingsMerge.h"

#include "manifest/GameDirConfig.h"
#include "trust/TrustSettings.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace RevuvIrez
{

namespace
{

// The start of a line of the hall's config.ini that names a game's settings file, as the host reads it
// (manifest/GameDirConfig.cpp: in whatever section it stands, in this case and with no blank).
constexpr char ConfPathLine[] = "ConfPath=";
constexpr char ConfPathKey[] = "confpath";
constexpr size_t NoLine = static_cast<size_t>(-1);

std::string Lower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// One of the trust settings' names (ASCII) as the files write it.
std::string Narrow(const wchar_t* name)
{
    std::string text;
    for (; *name != L'\0'; ++name)
        text.push_back(static_cast<char>(*name));
    return text;
}

// The same, lower-cased for comparing.
std::string LowerName(const wchar_t* name)
{
    return Lower(Narrow(name));
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

enum class LineKind
{
    Blank,
    Comment,
    Header,
    Key,
};

struct IniLine
{
    std::string Text; // without its line ending
    LineKind Kind = LineKind::Blank;
    std::string Name;  // a header's section or a key, lower-cased
    std::string Value; // a key's value, without the blanks around it
};

struct IniSection
{
    std::string Name; // lower-cased
    size_t Header = 0;
    size_t Last = 0; // the last key of the section, or its header
};

struct IniText
{
    std::vector<IniLine> Lines;
    std::vector<IniSection> Sections;
    bool CrLf = false;

    // The first section of the name, or null.
    [[nodiscard]] const IniSection* Find(const std::string& name) const
    {
        for (const IniSection& section : Sections)
        {
            if (section.Name == name)
                return &section;
        }
        return nullptr;
    }

    // The lines of the section that hold key, in order.
    [[nodiscard]] std::vector<size_t> KeyLines(const IniSection& section, const std::string& key) const
    {
        std::vector<size_t> found;
        for (size_t i = section.Header + 1; i <= section.Last; ++i)
        {
            if (Lines[i].Kind == LineKind::Key && Lines[i].Name == key)
                found.push_back(i);
        }
        return found;
    }

    // The value of key's first line in the section, or nothing.
    [[nodiscard]] std::optional<std::string> Value(const IniSection& section, const std::string& key) const
    {
        const std::vector<size_t> found = KeyLines(section, key);
        if (found.empty())
            return std::nullopt;
        return Lines[found.front()].Value;
    }

    // The first line of the comment lines just above line (line itself when there are none).
    [[nodiscard]] size_t CommentStart(size_t line) const
    {
        while (line > 0 && Lines[line - 1].Kind == LineKind::Comment)
            --line;
        return line;
    }
};

IniText Parse(const std::string& text)
{
    IniText ini;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        IniLine line;
        line.Text = text.substr(start, end - start);
        if (!line.Text.empty() && line.Text.back() == '\r')
        {
            line.Text.pop_back();
            ini.CrLf = true;
        }
        start = end + 1;

        const std::string trimmed = Trim(line.Text);
        const size_t close = trimmed.find(']');
        const size_t equals = trimmed.find('=');
        // A line that is neither a key nor a header is nothing the profile functions read: a comment.
        const bool comment = !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
        if (trimmed.empty())
            line.Kind = LineKind::Blank;
        else if (!comment && trimmed[0] == '[' && close != std::string::npos)
        {
            line.Kind = LineKind::Header;
            line.Name = Lower(Trim(trimmed.substr(1, close - 1)));
            ini.Sections.push_back(IniSection{line.Name, ini.Lines.size(), ini.Lines.size()});
        }
        else if (!comment && equals != std::string::npos)
        {
            line.Kind = LineKind::Key;
            line.Name = Lower(Trim(trimmed.substr(0, equals)));
            line.Value = Trim(trimmed.substr(equals + 1));
            if (!ini.Sections.empty())
                ini.Sections.back().Last = ini.Lines.size();
        }
        else
            line.Kind = LineKind::Comment;
        ini.Lines.push_back(line);
    }
    return ini;
}

// A count as the profile functions read one: the leading decimal digits; anything else is 0.
int CountValue(const std::optional<std::string>& value)
{
    int count = 0;
    if (!value)
        return 0;
    for (const char c : *value)
    {
        if (c < '0' || c > '9' || count > 100000)
            break;
        count = count * 10 + (c - '0');
    }
    return count;
}

bool IsConfPathLine(const IniLine& line)
{
    return line.Text.compare(0, sizeof(ConfPathLine) - 1, ConfPathLine) == 0;
}

// The games of "ConfPath=" lines, as the host finds them: each byte one code unit.
void AddGames(const std::string& line, GameDirTable& games)
{
    AddGameDirLine(std::wstring(line.begin(), line.end()), L"", games);
}

// What the merge adds to and changes in the user's lines.
class Additions
{
public:
    explicit Additions(const IniText& user)
        : m_user(user), m_after(user.Lines.size()), m_replaced(user.Lines.size())
    {
    }

    void After(size_t line, const std::string& text)
    {
        m_after[line].push_back(text);
        m_changed = true;
    }
    void Replace(size_t line, const std::string& text)
    {
        m_replaced[line] = text;
        m_changed = true;
    }
    void AtEnd(const std::string& text)
    {
        m_end.push_back(text);
        m_changed = true;
    }

    [[nodiscard]] std::string Text(const std::string& original) const
    {
        if (!m_changed)
            return original;
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_user.Lines.size(); ++i)
        {
            lines.push_back(m_replaced[i] ? *m_replaced[i] : m_user.Lines[i].Text);
            lines.insert(lines.end(), m_after[i].begin(), m_after[i].end());
        }
        if (!m_end.empty() && !lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.insert(lines.end(), m_end.begin(), m_end.end());

        const std::string lineEnd = m_user.CrLf ? "\r\n" : "\n";
        std::string text;
        for (const std::string& line : lines)
            text += line + lineEnd;
        return text;
    }

private:
    const IniText& m_user;
    std::vector<std::vector<std::string>> m_after;
    std::vector<std::optional<std::string>> m_replaced;
    std::vector<std::string> m_end;
    bool m_changed = false;
};

// The trust check's games: each shipped one that the user's list lacks goes after the user's games.
void MergeGames(const IniText& user, const IniSection& userSection, const IniText& shipped,
                const IniSection& shippedSection, Additions& additions)
{
    const std::string countKey = LowerName(GameCountKey);
    const std::string prefix = LowerName(GameKeyPrefix);
    const auto gameKey = [&prefix](int index) { return prefix + std::to_string(index); };

    const int userCount = CountValue(user.Value(userSection, countKey));
    const std::vector<size_t> countLines = user.KeyLines(userSection, countKey);
    // The new games go after the user's last one (or the count), so that the list reads in order.
    size_t anchor = countLines.empty() ? NoLine : countLines.front();
    std::set<std::string> userGames;
    for (int i = 0; i < userCount; ++i)
    {
        const std::vector<size_t> lines = user.KeyLines(userSection, gameKey(i));
        if (lines.empty())
            continue;
        userGames.insert(Lower(user.Lines[lines.front()].Value));
        if (anchor == NoLine || lines.front() > anchor)
            anchor = lines.front();
    }
    if (anchor == NoLine)
        anchor = userSection.Last;

    int count = userCount;
    const int shippedCount = CountValue(shipped.Value(shippedSection, countKey));
    for (int i = 0; i < shippedCount; ++i)
    {
        const std::optional<std::string> game = shipped.Value(shippedSection, gameKey(i));
        if (!game || game->empty() || !userGames.insert(Lower(*game)).second)
            continue;
        const std::string line = Narrow(GameKeyPrefix) + std::to_string(count) + "=" + *game;
        // A key of that number beyond the user's count is read by no one; it takes the game.
        const std::vector<size_t> stale = user.KeyLines(userSection, gameKey(count));
        if (!stale.empty())
            additions.Replace(stale.front(), line);
        else
            additions.After(anchor, line);
        ++count;
    }
    if (count == userCount)
        return;
    const std::string countLine = Narrow(GameCountKey) + "=" + std::to_string(count);
    if (!countLines.empty())
        additions.Replace(countLines.front(), countLine);
    else
        additions.After(anchor, countLine);
}

bool IsGameKey(const std::string& key)
{
    const std::string prefix = LowerName(GameKeyPrefix);
    if (key == LowerName(GameCountKey))
        return true;
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
        return false;
    return key.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

void MergeSection(const IniText& user, const IniSection& userSection, const IniText& shipped,
                  const IniSection& shippedSection, Additions& additions)
{
    const bool games = shippedSection.Name == LowerName(AuxIniSection);
    if (games)
        MergeGames(user, userSection, shipped, shippedSection, additions);

    std::map<std::string, int> shippedKeys;
    for (size_t i = shippedSection.Header + 1; i <= shippedSection.Last; ++i)
    {
        if (shipped.Lines[i].Kind == LineKind::Key)
            ++shippedKeys[shipped.Lines[i].Name];
    }
    std::set<std::string> added;
    for (size_t i = shippedSection.Header + 1; i <= shippedSection.Last; ++i)
    {
        const IniLine& line = shipped.Lines[i];
        if (line.Kind != LineKind::Key || line.Name == ConfPathKey || (games && IsGameKey(line.Name)))
            continue;
        const std::vector<size_t> userLines = user.KeyLines(userSection, line.Name);
        if (shippedKeys[line.Name] > 1)
        {
            const std::string value = Lower(line.Value);
            bool present = false;
            for (const size_t userLine : userLines)
                present = present || Lower(user.Lines[userLine].Value) == value;
            if (!present && added.insert(line.Name + "=" + value).second)
                additions.After(userLines.empty() ? userSection.Last : userLines.back(), line.Text);
        }
        else if (userLines.empty())
        {
            for (size_t comment = shipped.CommentStart(i); comment <= i; ++comment)
                additions.After(userSection.Last, shipped.Lines[comment].Text);
        }
    }
}

// The hall's games: each shipped "ConfPath=" line that names a game (a folder) that none of the user's
// names goes after the user's last such line, or at the end of its section.
void MergeGameFiles(const IniText& user, const IniText& shipped, Additions& additions)
{
    GameDirTable userGames;
    size_t anchor = NoLine;
    for (size_t i = 0; i < user.Lines.size(); ++i)
    {
        if (!IsConfPathLine(user.Lines[i]))
            continue;
        AddGames(user.Lines[i].Text, userGames);
        anchor = i;
    }
    const IniSection* section = nullptr;
    for (const IniLine& line : shipped.Lines)
    {
        if (line.Kind == LineKind::Header)
            section = user.Find(line.Name);
        if (!IsConfPathLine(line))
            continue;
        GameDirTable games;
        AddGames(line.Text, games);
        if (games.empty() || userGames.count(games.begin()->first) != 0)
            continue;
        if (anchor != NoLine)
            additions.After(anchor, line.Text);
        else if (section != nullptr)
            additions.After(section->Last, line.Text);
        else
            continue; // its section is missing, and comes in whole
        userGames.insert(*games.begin());
    }
}

} // namespace

std::string MergeSettings(const std::string& user, const std::string& shipped)
{
    const IniText userText = Parse(user);
    const IniText shippedText = Parse(shipped);
    Additions additions(userText);
    MergeGameFiles(userText, shippedText, additions);
    bool appended = false;
    for (const IniSection& section : shippedText.Sections)
    {
        if (shippedText.Find(section.Name) != &section)
            continue; // a repeated section: the profile functions read only the first
        if (const IniSection* userSection = userText.Find(section.Name))
        {
            MergeSection(userText, *userSection, shippedText, section, additions);
            continue;
        }
        if (appended)
            additions.AtEnd(std::string());
        appended = true;
        for (size_t i = shippedText.CommentStart(section.Header); i <= section.Last; ++i)
            additions.AtEnd(shippedText.Lines[i].Text);
    }
    return additions.Text(user);
}

} // namespace RevuvIrez
