#include "SealJournal.h"

#include "ConsoleText.h"
#include "HallLayout.h"
#include "SealCommands.h" // the exit codes
#include "SealFiles.h"    // IsMissing
#include "SealPolicy.h"   // SealPolicyName

#include "manifest/HallDiscovery.h" // HallManifestName, GameManifestName
#include "util/IgnoreResult.h"
#include "util/Utf8Conversion.h"

#include <windows.h>

#include <algorithm>

namespace RevuvIrez
{

namespace
{
constexpr char JournalFirstLine[] = "RevuvIrezSeal journal 1";
constexpr char PreparedLine[] = "phase prepared";
constexpr char CommittedLine[] = "phase committed";
constexpr char ReplaceWord[] = "replace ";
constexpr char AddWord[] = "add ";
constexpr char EndLine[] = "end";

std::string JournalBytes(JournalPhase phase, const std::vector<JournalEntry>& entries)
{
    std::string text = std::string(JournalFirstLine) + "\n" +
                       (phase == JournalPhase::Committed ? CommittedLine : PreparedLine) + "\n";
    for (const JournalEntry& entry : entries)
        text += (entry.HadPrevious ? ReplaceWord : AddWord) + ToUtf8(entry.Path) + "\n";
    return text + EndLine + "\n";
}

// Parses a journal's bytes; false for any that JournalBytes does not make, a journal cut short included.
[[nodiscard]] bool ParseJournal(const std::string& bytes, JournalPhase& phase,
                                std::vector<JournalEntry>& entries)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start))
    {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (start != bytes.size() || lines.size() < 3 || lines.front() != JournalFirstLine ||
        lines.back() != EndLine)
        return false;
    if (lines[1] != PreparedLine && lines[1] != CommittedLine)
        return false;
    phase = lines[1] == CommittedLine ? JournalPhase::Committed : JournalPhase::Prepared;
    entries.clear();
    for (size_t i = 2; i + 1 < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        JournalEntry entry;
        size_t word = 0;
        if (line.compare(0, sizeof ReplaceWord - 1, ReplaceWord) == 0)
        {
            entry.HadPrevious = true;
            word = sizeof ReplaceWord - 1;
        }
        else if (line.compare(0, sizeof AddWord - 1, AddWord) == 0)
            word = sizeof AddWord - 1;
        else
            return false;
        if (!ToWide(line.substr(word), CP_UTF8, InvalidBytes::Refuse, entry.Path) || entry.Path.empty())
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// The largest file that ReadSmallFile reads: a journal of a hall with a hundred thousand games.
constexpr LONGLONG SmallFileLimit = 64LL * 1024 * 1024;

// The bytes of a file of a few kilobytes, such as a journal or a lock file; false when it cannot be read.
[[nodiscard]] bool ReadSmallFile(const std::wstring& path, DWORD share, std::string& bytes)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > SmallFileLimit)
        return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return bytes.empty() ||
           (ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
            read == bytes.size());
}

// Removes path; a file that is not there is removed already.
[[nodiscard]] bool RemoveFile(const std::wstring& path)
{
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

[[nodiscard]] bool MoveOver(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Puts the file of entry back as it was before the run. Each step leaves a state that this sees through
// when it is done again: the new file is moved in at once, and its copy exists until the journal does
// (made before it), so the one of the two that is still there says how far the file came.
[[nodiscard]] bool Undo(const JournalEntry& entry)
{
    const std::wstring partial = entry.Path + PartialSuffix;
    const std::wstring previous = entry.Path + PreviousSuffix;
    if (!IsMissing(partial))
        // Never moved in: the file is as it was. The copy goes first, so that a kill between the two
        // leaves a partial file, which says the same again.
        return (!entry.HadPrevious || RemoveFile(previous)) && RemoveFile(partial);
    if (!entry.HadPrevious)
        return RemoveFile(entry.Path);
    // Moved in, and the copy not yet moved back over it; without the copy it was moved back already.
    return IsMissing(previous) || MoveOver(previous, entry.Path);
}

// Finishes putting the new file of entry in place and removes the copy of the one it replaced.
[[nodiscard]] bool Finish(const JournalEntry& entry)
{
    const std::wstring partial = entry.Path + PartialSuffix;
    if (!IsMissing(partial) && !MoveOver(partial, entry.Path))
        return false;
    return !entry.HadPrevious || RemoveFile(entry.Path + PreviousSuffix);
}

std::wstring ErrorText(DWORD error)
{
    return SystemErrorText(error);
}

void AddIfThere(const std::wstring& path, std::vector<std::wstring>& found)
{
    if (!IsMissing(path) && std::find(found.begin(), found.end(), path) == found.end())
        found.push_back(path);
}

// Whether error, of an open of the lock file to write, says that another run holds it: a sharing
// violation, or access denied to a lock file that is there, whose deletion is pending since its holder
// has just closed it (where the folder refuses a new file, there is none).
[[nodiscard]] bool HeldBy(DWORD error, const std::wstring& lock)
{
    return error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && !IsMissing(lock));
}

// The first entry of a journal in folder that names a file no run into folder writes: neither below it
// nor one of files. Such a journal is none the tool wrote, and settling it would move or delete a file
// anywhere. Empty when there is none.
std::wstring StrayEntry(const std::wstring& folder, const std::vector<JournalEntry>& entries,
                        const std::vector<std::wstring>& files)
{
    for (const JournalEntry& entry : entries)
    {
        const std::wstring full = FullLongPath(entry.Path);
        const bool known = std::any_of(files.begin(), files.end(), [&full](const std::wstring& file) {
            return SamePath(FullLongPath(file), full);
        });
        if (!known && !(IsBelow(full, folder) && !SamePath(full, folder)))
            return entry.Path;
    }
    return std::wstring();
}

// The holder's process, as its lock file says it.
std::wstring LockHolder(const std::wstring& lock)
{
    std::string bytes;
    if (!ReadSmallFile(lock, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, bytes) ||
        bytes.empty() || bytes.size() > 64)
        return L"a process that cannot be named";
    std::wstring text;
    if (!ToWide(bytes, CP_UTF8, InvalidBytes::Replace, text))
        return L"a process that cannot be named";
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}
} // namespace

bool ReadFileBytes(const std::wstring& path, std::string& bytes)
{
    return ReadSmallFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes);
}

bool WriteFlushed(const std::wstring& path, const std::vector<uint8_t>& bytes, unsigned long& error)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, /* dwShareMode */ 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        error = GetLastError();
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get()))
    {
        error = GetLastError();
        file.reset();
        // The write's error is the one reported; a file left behind is replaced next time.
        IgnoreResult(DeleteFileW(path.c_str()));
        return false;
    }
    return true;
}

bool WriteJournal(const std::wstring& folder, JournalPhase phase, const std::vector<JournalEntry>& entries,
                  unsigned long& error)
{
    const std::string text = JournalBytes(phase, entries);
    const std::wstring journal = folder + SealJournalName;
    if (!WriteFlushed(journal + PartialSuffix, std::vector<uint8_t>(text.begin(), text.end()), error))
        return false;
    if (MoveOver(journal + PartialSuffix, journal))
        return true;
    error = GetLastError();
    IgnoreResult(DeleteFileW((journal + PartialSuffix).c_str())); // the move's error is the one reported
    return false;
}

std::wstring SettleJournal(const std::wstring& folder, JournalPhase phase,
                           const std::vector<JournalEntry>& entries)
{
    std::wstring failed;
    // Last first, the reverse of the order they moved in.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        if (!(phase == JournalPhase::Committed ? Finish(*it) : Undo(*it)))
            failed += L" " + it->Path + L" [" + ErrorText(GetLastError()) + L"]";
    }
    if (!failed.empty())
        return failed; // the journal stays, to settle them next time
    const std::wstring journal = folder + SealJournalName;
    if (!RemoveFile(journal + PartialSuffix) || !RemoveFile(journal))
        return L" " + journal + L" [" + ErrorText(GetLastError()) + L"]";
    return std::wstring();
}

std::vector<std::wstring> HallFiles(const HallLayout& layout)
{
    std::vector<std::wstring> files = {layout.Root + HallManifestName, layout.Root + SealPolicyName};
    for (const CheckedGame& game : layout.Games)
    {
        if (!game.Dir.empty())
            files.push_back(game.FullDir + GameManifestName);
    }
    return files;
}

Leftovers FindLeftovers(const std::wstring& folder, const std::vector<std::wstring>& files)
{
    Leftovers found;
    const std::wstring journal = folder + SealJournalName;
    found.Journal = !IsMissing(journal);
    if (found.Journal)
    {
        std::string bytes;
        found.JournalReadable =
            ReadSmallFile(journal, FILE_SHARE_READ, bytes) && ParseJournal(bytes, found.Phase, found.Entries);
    }
    AddIfThere(journal + PartialSuffix, found.Files);
    std::vector<std::wstring> all = files;
    for (const JournalEntry& entry : found.Entries)
        all.push_back(entry.Path);
    for (const std::wstring& file : all)
    {
        AddIfThere(file + PartialSuffix, found.Files);
        AddIfThere(file + PreviousSuffix, found.Files);
    }
    return found;
}

std::wstring RecoveryText(const std::wstring& folder)
{
    return L"\"RevuvIrezSeal repair --hall " + folder +
           L"\" (or the next create of it) puts every manifest back as "
           L"it was, or finishes the run when it came past its commit point";
}

bool Recover(const std::wstring& folder, const std::vector<std::wstring>& files,
             void (*say)(const std::wstring&))
{
    const Leftovers found = FindLeftovers(folder, files);
    if (found.Journal)
    {
        if (!found.JournalReadable)
        {
            PrintError(L"the journal " + folder + SealJournalName +
                       L" of an interrupted run cannot be read; nothing was changed (compare the manifests "
                       L"with their .previous copies by hand, then delete it)");
            return false;
        }
        if (const std::wstring stray = StrayEntry(folder, found.Entries, files); !stray.empty())
        {
            PrintError(
                L"the journal " + folder + SealJournalName + L" names " + stray +
                L", which no run into this folder writes; nothing was changed (settle it by hand, then "
                L"delete the journal)");
            return false;
        }
        const std::wstring failed = SettleJournal(folder, found.Phase, found.Entries);
        if (!failed.empty())
        {
            PrintError(L"cannot settle what an interrupted run left in " + folder + L":" + failed +
                       L"; the journal stays for the next try");
            return false;
        }
        say(found.Phase == JournalPhase::Committed
                ? L"finished the interrupted run of " + folder + SealJournalName + L": its " +
                      std::to_wstring(found.Entries.size()) + L" new files are in place"
                : L"undid the interrupted run of " + folder + SealJournalName + L": its " +
                      std::to_wstring(found.Entries.size()) + L" files are as they were before it");
    }
    // With no journal, no file was moved: every one is as it was, and what lies beside it is left over.
    bool removed = true;
    for (const std::wstring& file : FindLeftovers(folder, files).Files)
    {
        if (RemoveFile(file))
            say(L"removed the leftover " + file);
        else
        {
            PrintError(L"cannot remove the leftover " + file + L": " + ErrorText(GetLastError()));
            removed = false;
        }
    }
    return removed;
}

int SealLock::Take(const std::wstring& folder)
{
    const std::wstring lock = folder + SealLockName;
    // Others may read who holds it; no one may write it or take it. A file that a crashed system left
    // is emptied and taken over.
    File.reset(CreateFileW(lock.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!File)
    {
        const DWORD error = GetLastError();
        if (HeldBy(error, lock))
        {
            PrintError(L"the hall is busy: " + LockHolder(lock) + L" holds the lock " + lock +
                       L"; nothing was written (try again when it has ended)");
            return SealExitBusy;
        }
        PrintError(L"cannot make the lock " + lock + L": " + ErrorText(error) + L"; nothing was written");
        return SealExitUnusable;
    }
    const std::string holder = "process " + std::to_string(GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    // The holder's number is for the message of a run refused; the lock holds without it.
    IgnoreResult(WriteFile(File.get(), holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr));
    return SealExitSuccess;
}

bool LockIsHeld(const std::wstring& folder, std::wstring& holder)
{
    const std::wstring lock = folder + SealLockName;
    // Opened to write, as a taker opens it, but only if it exists: the holder lets no one write it.
    UniqueHandle file(CreateFileW(lock.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return false;
    if (!HeldBy(GetLastError(), lock))
        return false;
    holder = LockHolder(lock);
    return true;
}

} // namespace RevuvIrez
