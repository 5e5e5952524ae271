#include "SealHelp.h"

namespace RevuvIrez
{

// Kept in one raw literal so that the text reads here as it prints: the line breaks are the text's own.
const wchar_t SealHelpText[] = LR"(RevuvIrezSeal: makes, prints and checks the hall's integrity manifests.

  RevuvIrezSeal create --dir ROOT --tag TAG [--out FILE] [--key HEX32 | --key-file FILE] [--deterministic]
                       [--allow-unsealed-host-library] [--format text|json] PATH... | @LIST
      Seals the PE files ROOT\PATH into a manifest of version 1 (by default ROOT\RevuvIrezSeal.dat).
      Each PATH is relative to ROOT and is stored as the host will look the file up: with the name of
      each part as the file system holds it, after Windows has resolved / and \, doubled separators,
      "." and ".." parts, a last part's trailing blanks and dots, 8.3 short names and letters in
      another case (so "common\SCRIBO.DLL " is stored as Common\Scribo.dll); the parts of a missing
      file are kept as given. Its record holds the file's entry point and the MD5 of its .text code
      section. The hall manifest's tag is RevuvIrez; a game's manifest (GameSeal.dat) carries the
      game's name. The records keep the order of the PATHs. A PATH that is absolute, empty, leads to
      ROOT itself or outside it, holds a character no file name holds (* ? " < > | or a control
      character), or names a file given before under any spelling is a bad argument. If any PATH
      cannot be read or analysed, or has no code section that the host's analyzer finds (so that no
      record could protect it), no file is written. FILE is never a file being sealed, a PE file or a
      folder (as the system resolves the names: another spelling of the same file is the same file);
      such an --out is a bad argument, refused before anything is written.
      A manifest of the hall's tag (RevuvIrez, without regard to ASCII case) is the one the host loads
      from ROOT, so it must hold the host's two libraries as create --hall's does (see there): when
      one exists and no PATH names it, nothing is written (--allow-unsealed-host-library writes the
      manifest without it, with a warning). One that lies in a game's folder is left to the game's
      GameSeal.dat, with a note.

  RevuvIrezSeal create --dir ROOT --tag TAG --scan [--exclude PATTERN]... [--out FILE]
                       [--key HEX32 | --key-file FILE] [--deterministic] [--allow-unsealed-host-library]
                       [--format text|json]
      Seals every PE file below ROOT, found by its content ("MZ", and "PE\0\0" where the DOS header
      points, whatever its name), in the order of the paths' UTF-16 code units (Bin\B.dll before
      Bin\a.dll), so the same tree gives the same manifest. The folders that ROOT\config.ini names in
      ConfPath= lines (the games, which have manifests of their own) are left out, and so is whatever
      an --exclude PATTERN matches; a link to a folder is named and not followed. A file without a code
      section that the host's analyzer finds is named and left out. A file that cannot be read or
      analysed, or two files whose paths differ only in case (the host checks only one of them), stop
      the run, and nothing is written. With the hall's tag, a host library that the scan leaves out
      stops it as well (see create by name). A manifest that would list no file is written with a
      warning: the host checks nothing against it.

  RevuvIrezSeal create --hall ROOT [--exclude PATTERN]... [--key HEX32 | --key-file FILE] [--deterministic]
                       [--allow-unsealed-host-library] [--allow-game-outside-hall] [--dry-run]
                       [--format text|json]
      Seals a whole hall: ROOT\RevuvIrezSeal.dat as --scan makes it, and for every game that
      config\Dynamic\AuxClientData.ini names ([FileSignCheck] GameNum, Game0, Game1, ...) a
      GameSeal.dat in the game's folder of every PE file below that folder, tagged with the game's name
      as the settings write it, in the same order. The game's folder is found as the host finds it:
      a ConfPath= line of ROOT\config.ini names a file in it, relative to ROOT or absolute ("\\" stands
      for "\"). The games' folders are left out of the hall manifest, and other games' folders inside a
      game's folder out of its manifest. A game that no ConfPath= line names, or whose folder is
      missing, gets no manifest (a warning says so); two games that share a folder stop the run, and
      so does a game's folder outside ROOT (an absolute ConfPath= line, or one through ".."), which the
      tool would scan and write a GameSeal.dat into, unless --allow-game-outside-hall allows it.
      All manifests or none are written: a manifest that cannot be moved into place has every one
      moved before it put back as it was, and a run that is killed is finished or undone by the next
      (see the lock and the journal below).
      The hall's policy file ROOT\RevuvIrezSeal.ini (see below) is read first: its patterns and the
      --exclude PATTERNs are united, and when the command line adds a pattern the union is written to
      it, all or none with the manifests.
      The host checks two libraries before it loads them, found from ROOT (the folder of
      RevuvIrezHall.exe) as it finds them: Common\Scribo.dll, and the framework library that
      ROOT\Morix.ini names (through its redirects, its "DLL" value, and ".dll" added to a name
      without a dot). When one of them exists and no manifest would hold a record the host finds for
      it (an --exclude pattern or a game's folder left it out, it has no code section, or it lies
      outside the hall and every game's folder), nothing is written; --allow-unsealed-host-library
      writes the manifests without it and names it in a warning.

  ROOT\RevuvIrezSeal.ini, the hall's policy file, read by create --hall and verify --hall (the host
  never reads it; it is no PE file and no manifest lists it), keeps what the hall leaves out on
  purpose, so that verify leaves out what create did. It is UTF-8 (a byte-order mark is allowed):
      ; a comment (also # ...); blank lines are skipped
      [Exclude]
      Pattern=PATTERN
      IfPresent=PATTERN
  one Pattern= line a pattern, as --exclude takes it; an IfPresent= line a pattern of a file that
  only some copies of the hall hold (the uninstaller an installer writes), which is not warned of when
  it leaves out nothing; section and key names without regard to ASCII
  case, spaces and tabs around lines, keys and values dropped. create --hall writes the file as it
  was, comments and all, with a Pattern= line appended for each new pattern (a hall without patterns
  gets no file; one whose patterns the command line does not add to is left as it is). A file that
  cannot be read or holds any other line, and an --exclude that a Pattern= line cannot hold as given
  (with a line break, or a space or tab at an end), stop create --hall and verify --hall.

  A file in which the host's analyzer finds no code section cannot be protected by a record: its
  record would hold the digest of nothing and match whatever the file became. That is so for
  resource-only and forwarder libraries and for every 64-bit (PE32+) file, whose section table the
  host's analyzer looks for at the PE32 offset. Given by name it is an error; found by a scan it is
  named and left out, and verify --hall names it UNPROTECTABLE.
  create writes each manifest beside its place first (FILE.partial) and then moves it in, keeping a
  copy of the one it replaces (FILE.previous) until all are in place, so that a failed run never
  leaves half a manifest and the one already there stays as it was. A file that another process
  holds open without letting others read it is named as such.
  The lock: create --hall ROOT, create --dir ROOT and repair --hall ROOT hold ROOT\RevuvIrezSeal.lock
  while they run, a file that the system removes when its holder ends, however it ends (a kill
  included). A second run on the same ROOT is refused at once with exit 3 ("the hall is busy"),
  naming the lock file and its holder's process, and writes nothing; run it again when the first has
  ended.
  The journal: before it moves the first manifest in, create writes ROOT\RevuvIrezSeal.journal
  (flushed to the disk), which names every file it will replace or add, the policy file included;
  when all are in place it moves a journal that says so over the first, the commit point, and then
  removes the copies and the journal. A run that was killed leaves the journal: the next create of
  ROOT, or repair --hall ROOT, puts every file back as it was (killed before the commit point) or
  finishes putting every new one in place (after it), and removes every FILE.partial, FILE.previous
  and journal file left, so the hall is all old or all new. verify --hall names what is left until
  then (UNFINISHED, LEFTOVER).

  RevuvIrezSeal repair --hall ROOT [--format text|json]
      Settles what an interrupted create left in the hall: with the journal it puts every manifest
      and the policy file back as they were or finishes the run (see the journal above), and it
      removes every RevuvIrezSeal.dat, GameSeal.dat and RevuvIrezSeal.ini .partial or .previous file
      of the hall and its games. One line a thing done, or "nothing to repair in ROOT". Exit 0 when
      the hall is settled, 1 when something cannot be (the journal then stays), 3 when the hall is
      busy. A journal that cannot be read, or that names a file neither below ROOT nor one of the
      hall's, is no journal the tool wrote: it is left alone, with nothing changed (exit 1).

  RevuvIrezSeal dump --file FILE [--key HEX32 | --key-file FILE] [--format text|json]
      Prints "tag: T", "version: N" and "count: N" (the last two when the body holds them), then one
      line per record: the entry point (8 hex digits), the digest (32 hex digits) and the path as
      stored. A manifest that cannot be read or decrypted, or whose body ends early, is said on the
      standard error (after the records before the end): exit 1, as verify counts it.

  RevuvIrezSeal verify --dir ROOT [--file FILE] [--tag TAG] [--key HEX32 | --key-file FILE]
                       [--format text|json] [--strict] [--allow-unsealed-host-library]
      Checks every record of the manifest (by default ROOT\RevuvIrezSeal.dat, tag RevuvIrez; the tag is
      compared as the host compares it, ASCII letters without regard to case) against the file below
      ROOT as the host does: the file read under the host's lower-cased key, its entry point and the
      MD5 of its .text section compared with the record's. One line per record, a verdict and the path:
      OK, MISMATCH, MISSING, ANALYZE-FAILED, UNPROTECTED or UNREACHABLE. A manifest of another version
      than 1, or with no record, is EMPTY. With the hall's tag, the lines of the host's two libraries
      (found from ROOT, see create --hall) end in " <host library>", and one that exists and has no
      record is UNLISTED, a failure (a warning under --allow-unsealed-host-library). What an
      interrupted create of ROOT left is UNFINISHED or LEFTOVER, as with verify --hall.

  RevuvIrezSeal verify --hall ROOT [--exclude PATTERN]... [--key HEX32 | --key-file FILE]
                       [--format text|json] [--strict] [--allow-unsealed-host-library]
      Checks every file the manifests list: the hall manifest, and for every game that
      AuxClientData.ini names its GameSeal.dat in the folder config.ini gives, each line prefixed by
      the manifest's tag ("Chess: OK Chess.dll"). The host itself checks only the two libraries it
      loads (Common\Scribo.dll and the framework library Morix.ini names, see create --hall), once per
      process; their lines end in " <host library>" (in JSON "host":true), so a mismatch the user will
      be told of stands out. A game that no ConfPath= line names is GAME-NOT-FOUND, one whose folder
      is missing GAME-FOLDER-MISSING, and a manifest the host cannot load MANIFEST-FAILED. Then
      every PE file below the hall (and below the games' folders) that no manifest lists, under the tag
      of the manifest that would list it, leaving out (with no line) what a pattern of the policy file
      ROOT\RevuvIrezSeal.ini or an --exclude PATTERN matches: UNPROTECTABLE when no record could
      protect it (what create names and leaves out), otherwise UNLISTED. In text, the policy file's
      patterns are named on the standard error. A host library that no manifest lists is UNLISTED and
      a failure wherever it lies, also when a pattern leaves it out or it lies outside every folder
      scanned (a warning under --allow-unsealed-host-library). A hall that create --hall has just
      sealed passes --strict, unless the settings name a game that the host cannot find.
      The host takes its hall manifest from the first folder, from its own upwards, whose
      RevuvIrezSeal.dat loads: when ROOT's is missing or cannot be loaded and a folder above ROOT
      holds one that does, the host runs under that other hall's records, finds none of this hall's
      files and shows no prompt. verify --hall then says ENCLOSING-HALL with that manifest, where
      without a hall above it says MANIFEST-FAILED; either is a failure, and the hall's files are not
      checked. A ROOT that does not exist is no hall: exit 2.
      The journal of a create that was interrupted is UNFINISHED, and each FILE.partial and
      FILE.previous that one left beside the hall's manifests and its policy file is LEFTOVER, both
      failures, with the way to recover on the standard error.
      When the hall's trust check is switched off ([FileSignCheck] Disable=1 in
      config\Dynamic\AuxClientData.ini, or [REVUVIREZ] DisableSignCheck=1 in
      config\Original\RevuvIrezDebug.ini), the first line is "RevuvIrez: CHECK-OFF FILE" with the
      settings file that switched it off.

  Verdicts of verify, and how each counts:
      OK                   fine     entry point and digest match
      MISMATCH             failure  the file was analysed, but its entry point or digest differs
      MISSING              failure  the listed file is not there
      ANALYZE-FAILED       failure  the file cannot be read or is no PE file the analyzer accepts
      UNPROTECTED          warning  the record matches, but the file has no code section the host's
                                    analyzer finds, so it would match whatever the file became
      UNREACHABLE          warning  the host's lookup never reaches the record: its path leads outside
                                    the manifest's folder or is no long path below it (a "." or ".."
                                    part, a doubled separator, a trailing blank or dot, an 8.3 short
                                    name), so that Windows opens the file but the host never checks it
      UNLISTED             warning  a PE file that no manifest lists (--hall only); a failure for
                                    a host library, which the host checks and finds no record of
                                    (also with --dir, and wherever the library lies)
      UNPROTECTABLE        fine     a PE file that no manifest lists and no record could protect: no
                                    code section the host's analyzer finds, or a 64-bit PE32+ file;
                                    the detail says which (--hall only)
      GAME-NOT-FOUND       warning  no ConfPath= line names the game's folder: the host checks none
                                    of its files
      GAME-FOLDER-MISSING  warning  the game's folder does not exist: the host skips the game
      MANIFEST-FAILED      failure  a manifest the host cannot load (the hall manifest or a game's
                                    GameSeal.dat: missing, unreadable, not decryptable, another
                                    tag, cut short): the host shows the damaged-files prompt
      EMPTY                warning  a manifest that lists no file (no record, or a version other than
                                    1, which lists none): the host checks nothing against it
      ENCLOSING-HALL       failure  ROOT's hall manifest is missing or cannot be loaded, and the host
                                    takes the one a folder above ROOT holds instead (--hall only)
      CHECK-OFF            warning  the settings switch the host's trust check off: it checks nothing
                                    (--hall only)
      UNFINISHED           failure  the journal of a create that was interrupted: the manifests may be
                                    some old, some new until repair --hall (--hall only)
      LEFTOVER             failure  a FILE.partial or FILE.previous that an interrupted create left
                                    (--hall only)
  In text, a line is [TAG: ]VERDICT PATH[ <host library>], or for a game's line and CHECK-OFF
  [TAG: ]VERDICT FILE with the file or folder concerned; where there is more to say (why a file
  cannot be read, why a game's manifest failed), "RevuvIrezSeal: FILE: DETAIL" follows on the
  standard error.

  PATTERN (--exclude, repeatable) is matched against a file's path relative to the folder of its
  manifest. / and \ are the same; ASCII letters match without regard to case, as in the host's
  lookups; ? is one character and * any run of characters within one part of the path, ** any run
  across parts; ** as a whole part matches any number of folders, none included ("**/x.dll" is also
  the root's x.dll, "a/**/b" also a\b). A PATTERN without a separator is tried on every folder and
  file name ("Tools", "*.tmp.dll"); one with a separator on the whole path and each folder it lies in
  ("Redist\x64", "Redist/**.dll", "**/Redist/**"). A warning names a PATTERN that left out nothing in
  the whole run, with its source: "--exclude \"P\"", or "the pattern \"P\" of" the policy file; verify
  --strict counts it as a failure (an IfPresent= line is never warned of). Every pattern counts what
  it matches, also what another pattern leaves out as well. A warning names a PATTERN written as an
  absolute path or with a leading separator too (it can match nothing: the paths it is matched
  against are relative).

  @LIST stands for the paths in the file LIST, one a line (a line ends at LF, a CR before it is
  dropped, empty lines are skipped), in UTF-8 (with or without a byte-order mark) or in UTF-16 (either
  byte order) with its byte-order mark. Several @LISTs and PATHs may be mixed; their paths keep their
  order.

  --deterministic  the bytes the format leaves free (the header byte's bits 3-7, the seven
                   padding bytes and the two salt bytes) are, in that order, the first ten bytes of
                   the MD5 of the 16 key bytes followed by the manifest's body, so the same files and
                   key always give the same manifest, as a reproducible build needs; without it they
                   are random, so two seals of the same files differ.
  --format json    one JSON object a line, for a program to read, for every command; the first
                   line names the schema and the command:
                     {"schema":"revuvirez-seal/1","type":"run"[,"command"]}
                   then, by "type" (docs/release.md holds every key and its meaning):
                     "file", "check", "manifest"  verify's verdicts, each with "tag", "status",
                       "counts" (fine, warning or failure), "file", "detail" when there is more to
                       say; a file line also "path" (as the manifest stores it, also when empty) and
                       "host":true for a library the host checks; dump's MANIFEST-FAILED line too
                     "leftover"  verify: what an interrupted create left, a verdict as above
                       with "status" UNFINISHED or LEFTOVER
                     "exclude"  verify --hall: a pattern that leaves files out ("pattern", "source")
                     "pattern"  a pattern that left out nothing ("status":"UNUSED", "counts",
                       "pattern", "source": "--exclude" or the policy file's path)
                     "warning"  any other warning ("message"), as the standard error says it
                     "head", "record"  dump: the head ("tag"[, "version"][, "count"]) and one line
                       a record ("entryPoint", "digest", "path")
                     "written"  create: one line a file written ("kind": manifest or policy, "file",
                       "records" or "patterns")
                     "planned"  create --dry-run: one line a file a real run would write or settle
                       ("kind": manifest, policy, journal or leftover, "file", "change": new, changed,
                       unchanged, finish, undo or remove, and "records" or "patterns")
                     "repaired"  repair: one line a thing done ("message")
                     "summary"  the last line of a run of exit 0 or 1: verify "files", "ok",
                       "warnings", "failures", "exitCode"; dump "records", "failures", "exitCode";
                       create "written", "records", "warnings", "exitCode"; repair "warnings",
                       "exitCode"
                     "error"  the last line of any other run: "message" (the first error the standard
                       error shows), "exitCode"
                   A reader skips kinds and keys it does not know: the schema's number grows only
                   when a kind or key is taken away or changes its meaning.
                   Texts are escaped so that only ASCII comes out: \", \\, \n, \r, \t, and \uXXXX
                   for every other control character and every code unit above ~ (a character
                   outside the BMP as its surrogate pair, two escapes). Numbers are plain decimals.
  --format text    the lines described above (the default).
  --key HEX32      the 16-byte key of another deployment, as 32 hexadecimal digits. As the build
                   setting REVUVIREZ_MANIFEST_KEY, its first ten bytes must be printable ASCII
                   (0x20-0x7e): no build has another key. A command line is seen by every process
                   of the machine; --key-file and the environment keep the key off it.
  --key-file FILE  the key as the first line of FILE (a UTF-8 byte-order mark before it and CRs,
                   LFs, spaces and tabs at its end dropped). Not with --key.
                   The key is taken from the first of: --key, --key-file, the environment variable
                   REVUVIREZ_MANIFEST_KEY (when set and not empty), the key this tool was built with.
                   A key that is wrong is never shown: the message names where it came from and what
                   is wrong with it.
  --out FILE       create --dir: where the manifest goes (by default ROOT\RevuvIrezSeal.dat). Never
                   over a folder or a PE file; never over a file that exists below ROOT or below the
                   sealed hall that holds ROOT (its settings, another game's manifest), other than
                   ROOT\RevuvIrezSeal.dat and ROOT\GameSeal.dat; never over a file the run reads (an
                   @LIST, the --key-file). Files are compared as the file system identifies them, so
                   no other spelling of one gets through. Each is exit 2, with nothing written.
  --dry-run        create: does everything but write. For each manifest and the policy file that a
                   real run would write it prints the line: would write FILE (STATE, N files), STATE
                   being new, changed or unchanged as to what the file holds (a manifest's records; a
                   real run seals an unchanged one again, with new random bytes), and the policy file
                   without the count; "would leave FILE as it is" for a policy file it would not
                   write; and what it would settle first of an interrupted run (with JSON, "planned"
                   lines). It writes no file at all (no lock file either) and exits as the real run
                   would, with 3 when the hall is busy.
  --strict         verify: warnings, patterns that left out nothing among them, count as failures
                   for the exit code.
  --allow-unsealed-host-library
                   create: a library the host checks that the manifests would leave out is named in
                   a warning, and the manifests are written without it. verify: such a library,
                   UNLISTED, is a warning (which --strict still counts), not a failure.
  --allow-game-outside-hall
                   create --hall: a game's folder outside ROOT is scanned and its GameSeal.dat written
                   there, with a warning.
  --help           shows this text; so do -h, /? and help in place of the command, and --help after
                   it.
  An option's value follows it as the next argument or after "=" (--tag=RevuvIrez); an option other
  than --exclude is given once at most. "--" ends the options; every argument behind it is a PATH,
  also one that begins with @. A trailing \ or / of ROOT is dropped; a ROOT that is a file is a bad
  argument ("not a folder"). On a console, long runs show
  "N of M files" on the standard error while they go on; never in a pipe or a file. Text goes to a
  console as it is and to a file or pipe as UTF-8.
  In text output (not JSON), every path, tag, pattern or value taken from a file or the command line
  writes each code point that could break, forge or hide part of a line as <U+XXXX> (four to six
  upper-case hexadecimal digits): the C0 and C1 controls (CR as <U+000D>, LF as <U+000A>, TAB, ESC as
  <U+001B>), DEL, U+2028 and U+2029, the format characters (U+00AD, U+061C, U+180E, U+200B-U+200F,
  the bidi controls U+202A-U+202E and U+2066-U+2069, U+2060-U+206F, U+FEFF, U+FFF9-U+FFFB, the tag
  characters U+E0000-U+E007F), U+FFFE, U+FFFF, each lone surrogate, and "<" itself (<U+003C>), so that
  every "<U+" is an escape. Backslashes and every other character are written as they are.

  Exit codes, one meaning each, the same for every command:
    0  success: the command did what it was asked and found no failure
    1  damage: the hall or a manifest is not as sealed
    2  misuse: bad arguments, or input the command cannot use; create writes nothing
    3  busy: another run holds the hall's lock; nothing was written
  Exit 1 is, for verify, a failure (or with --strict a warning, a pattern that left out nothing
    included), and for verify and dump a manifest that cannot be used as the host would use it: the
    hall manifest, a game's GameSeal.dat or the --file that is missing, cannot be read (also when
    another process holds it open), cannot be decrypted (damaged, or sealed under another key), has
    another tag or ends early, each a MANIFEST-FAILED line (dump prints the records before the end);
    for verify --hall also what an interrupted create left (UNFINISHED, LEFTOVER); for repair, an
    interrupted run that cannot be settled.
  Exit 2 is, for every command, bad arguments: an unknown command or option, a missing or repeated
    one, options that do not go together, a bad PATH (absolute, leading to ROOT or outside it, or
    naming a file given before under any spelling, as two that differ only in case do), an @LIST
    that cannot be read, a key (of --key, --key-file or the environment) that is not 32 hexadecimal
    digits or that no build can have, a --key-file that cannot be read, --key with --key-file, a ROOT
    that is a file or does not exist, an --out that is a file being sealed, a PE file, a folder,
    another file of the hall or a file the run reads (see --out); the hall's policy file that cannot
    be read or used (create --hall, verify --hall). For create, every other run that writes nothing:
    a file that cannot be read or analysed, a file given by name that no record can protect, a
    library the host checks left out (without --allow-unsealed-host-library), a scan that finds two
    files that differ only in case, two games that share a folder, a game's folder outside the hall
    (without --allow-game-outside-hall), no digest or random bytes from the system, a lock file that
    cannot be made, what an interrupted run left that cannot be settled, a manifest that cannot be
    written or moved into place. For verify --hall, a folder that cannot be scanned for UNLISTED
    files, unless a failure was found. And a run that cannot be done at all: no bcrypt.dll (create,
    verify), out of memory.
  Exit 3 is for create and repair (and create --dry-run): another run holds ROOT\RevuvIrezSeal.lock;
    the message names it and its holder's process. Run again when that run has ended.
  With --format json, a run of exit 0 or 1 ends with its summary line, any other with the error line.

  Quoting: a POSIX shell (bash, a CI job's sh) takes \ as an escape; write a path in single quotes,
  or with / (the tool takes either), and quote patterns so the shell does not expand them:
      RevuvIrezSeal create --dir 'C:\Hall' --tag RevuvIrez 'Common\Scribo.dll' Bin/Render.dll
      RevuvIrezSeal create --hall 'C:\Hall' --exclude '**/Redist/**'
  In cmd.exe, a path needs double quotes only when it holds a space:
      RevuvIrezSeal verify --hall "C:\Game Hall" --exclude "**\Redist\**")";

} // namespace RevuvIrez
