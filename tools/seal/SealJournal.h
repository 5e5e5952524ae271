// What keeps a hall's manifests one set when a run that writes them is run twice or ends half-way: the
// lock that lets one writing run at a time into a folder, and the journal from which the next run (or
// repair) puts every manifest back as it was or finishes putting every new one in place.
#pragma once

#include "util/UniqueHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RevuvIrez
{

struct HallLayout;

// The lock file and the journal, below the folder they guard.
constexpr wchar_t SealLockName[] = L"\\RevuvIrezSeal.lock";
constexpr wchar_t SealJournalName[] = L"\\RevuvIrezSeal.journal";
// Beside each file a run writes: the new one until it is moved in, and a copy of the one it replaces.
constexpr wchar_t PartialSuffix[] = L".partial";
constexpr wchar_t PreviousSuffix[] = L".previous";

// The lock of one folder, held while this owns it. The file is opened with no sharing of writes and
// deleted when its last handle closes, so the system lets go of it however the holder ends (a kill
// included); a file left behind by a system that did not is taken over by the next run.
class SealLock
{
public:
    // Takes the lock of folder. SealExitSuccess; SealExitBusy when another run holds it, said on the
    // standard error with the lock file and the holder's process; SealExitUnusable when the file cannot
    // be made. Nothing else is written.
    [[nodiscard]] int Take(const std::wstring& folder);

private:
    UniqueHandle File;
};

// Whether another run holds the lock of folder, found without making or changing any file; the
// holder's process, as its lock file says it, in holder.
[[nodiscard]] bool LockIsHeld(const std::wstring& folder, std::wstring& holder);

// One file that a run replaces or adds, as the journal names it.
struct JournalEntry
{
    std::wstring Path;
    bool HadPrevious = false; // a file was there: its copy is Path + ".previous" until the run is over
};

// How far the run of a journal came. The commit point is the journal's move from Prepared to Committed.
enum class JournalPhase
{
    Prepared,  // every new file beside its place, every copy made; files may be moving in: undo
    Committed, // every new file in place: only the copies and the journal are left to remove
};

// Writes the journal of folder for entries, flushed, through folder's journal + ".partial" and one move
// over the journal, so that the journal is whole or as it was. The write's error is kept in error.
[[nodiscard]] bool WriteJournal(const std::wstring& folder, JournalPhase phase,
                                const std::vector<JournalEntry>& entries, unsigned long& error);

// The bytes of the file at path, of at most 64 MB, read while others may read and write it; false when
// it cannot be read.
[[nodiscard]] bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// Writes bytes to path, flushed to the disk. The error is kept in error; a file that cannot be written
// whole is removed.
[[nodiscard]] bool WriteFlushed(const std::wstring& path, const std::vector<uint8_t>& bytes,
                                unsigned long& error);

// Puts every file of entries back as it was before the run (phase Prepared) or finishes putting every
// new one in place (Committed), then removes the copies and the journal of folder. Each step may be
// done again after a kill. The files that could not be settled, each with its error; empty when all were.
std::wstring SettleJournal(const std::wstring& folder, JournalPhase phase,
                           const std::vector<JournalEntry>& entries);

// The files whose leftovers a run that writes a hall may leave: its manifest, its policy file, and the
// manifest of every game the settings give a folder.
std::vector<std::wstring> HallFiles(const HallLayout& layout);

// What an unfinished run left in a folder.
struct Leftovers
{
    bool Journal = false;         // the journal is there
    bool JournalReadable = false; // and it could be read
    JournalPhase Phase = JournalPhase::Prepared;
    std::vector<JournalEntry> Entries; // the journal's
    std::vector<std::wstring> Files;   // every .partial and .previous file found, the journal's own too
};

// Finds what an unfinished run left in folder and beside files (and the files its journal names).
Leftovers FindLeftovers(const std::wstring& folder, const std::vector<std::wstring>& files);

// The words that say how to recover folder's hall, for the messages.
std::wstring RecoveryText(const std::wstring& folder);

// Settles what an unfinished run left in folder (as FindLeftovers finds it), with the lock held: the
// journal's files put back or finished, then every leftover removed. Says what it did through say, one
// line each. false, said on the standard error, when something could not be settled (the journal then
// stays for the next try).
[[nodiscard]] bool Recover(const std::wstring& folder, const std::vector<std::wstring>& files,
                           void (*say)(const std::wstring&));

} // namespace RevuvIrez
