// The sealing tool's four commands, after their arguments were parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RevuvIrez
{

// Exit codes of the tool.
constexpr int SealExitSuccess = 0;
// create: nothing written; dump: body ended early; verify: a file or a game's manifest not OK, or
// with --strict a warning (UNLISTED, UNPROTECTED, UNREACHABLE, EMPTY, a game the settings name but the
// host cannot find)
constexpr int SealExitFailed = 1;
// bad arguments; dump, verify: the manifest (verify --hall: the hall manifest) not readable or usable;
// create --hall, verify --hall: the hall's policy file not readable or usable
constexpr int SealExitUnusable = 2;
// create, repair: another run holds the lock of the folder (the hall is busy); nothing was written
constexpr int SealExitBusy = 3;

// How verify and dump print.
enum class SealFormat
{
    Text,
    Json, // one JSON object a line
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
