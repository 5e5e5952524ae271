// The sealing tool's four commands, after their arguments were parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RevuvIrez
{

// Exit codes of the tool: one meaning each, the same for every command (the table of --help).
constexpr int SealExitSuccess = 0;
// Damage: the hall is not as sealed. verify: a failure, or with --strict a warning; verify and dump: a
// manifest they read is missing, cannot be read or decrypted, has another tag or ends early.
constexpr int SealExitDamaged = 1;
// Misuse, or input the command cannot use: bad arguments, a key, @LIST or policy file that cannot be
// read or used, a ROOT folder that does not exist, a file create cannot seal or a manifest it cannot
// write (nothing is written), a folder verify cannot scan, or a run that could not be done at all.
constexpr int SealExitUnusable = 2;
// create, repair: another run holds the lock of the folder (the hall is busy); nothing was written
constexpr int SealExitBusy = 3;

// The first JSON line's "schema": the name of the line kinds and keys the output holds, and their
// version, which grows when a kind or key is taken away or changes its meaning.
constexpr wchar_t SealJsonSchema[] = L"revuvirez-seal/1";

// How the commands print.
enum class SealFormat
{
    Text,
    Json, // one JSON object a line, the first naming the schema (SealJsonSchema)
};

// What the command line gave.
struct SealArguments
{
    std::optional<std::wstring> Dir;
    std::optional<std::wstring> Hall;
    std::optional<std::wstring> Tag;
    std::optional<std::wstring> Out;
    std::optional<std::wstring> File;
    uint8_t Key[16] = {};                  // --key's, --key-file's, the environment's or the build's
    bool Deterministic = false;            // create: noise derived from the key and the body, not random
    bool Scan = false;                     // create: every PE file below --dir
    bool DryRun = false;                   // create: says what would be written, and writes nothing
    bool Strict = false;                   // verify: warnings count as failures
    bool AllowUnsealedHostLibrary = false; // a hall manifest without a host library: a warning only
    bool AllowGameOutsideHall = false;     // create --hall: a game's folder outside the hall is sealed
    SealFormat Format = SealFormat::Text;
    std::vector<std::wstring> Excludes;
    std::vector<std::wstring> Paths;  // with the lines of every @FILE in its place
    std::vector<std::wstring> Inputs; // the files the command line has the run read: @LISTs, --key-file
};

// create --dir ROOT --tag TAG [--out FILE] PATH...: a version 1 manifest of the paths, in their order.
// create --dir ROOT --tag TAG --scan [--exclude PATTERN]...: of every PE file below ROOT.
// create --hall ROOT [--exclude PATTERN]...: the hall manifest and the manifest of every checked game.
[[nodiscard]] int RunCreate(const SealArguments& arguments);
// repair --hall ROOT: puts back or finishes what an interrupted create left in the hall, and removes
// its leftovers.
[[nodiscard]] int RunRepair(const SealArguments& arguments);
// dump --file FILE: prints the head and one line per record.
[[nodiscard]] int RunDump(const SealArguments& arguments);
// verify --dir ROOT [--file FILE] [--tag TAG], or verify --hall ROOT: checks each record against the
// file on disk, and with --hall also what no manifest lists.
[[nodiscard]] int RunVerify(const SealArguments& arguments);

} // namespace RevuvIrez
