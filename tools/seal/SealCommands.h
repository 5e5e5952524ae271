// The sealing tool's three commands, after their arguments were parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RevuvIrez
{

// Exit codes of the tool.
constexpr int SealExitSuccess = 0;
constexpr int SealExitFailed = 1;   // create: nothing written; dump: body ended early; verify: a file not OK
constexpr int SealExitUnusable = 2; // bad arguments; dump, verify: manifest not readable or usable

// What the command line gave.
struct SealArguments
{
    std::optional<std::wstring> Dir;
    std::optional<std::wstring> Tag;
    std::optional<std::wstring> Out;
    std::optional<std::wstring> File;
    uint8_t Key[16] = {}; // the build's key unless --key gave another
    bool Deterministic = false; // create: noise derived from the key and the body, not random
    std::vector<std::wstring> Paths;
};

// create --dir ROOT --tag TAG [--out FILE] [--deterministic] PATH...: writes a version 1 manifest of the
// paths, in the order given.
[[nodiscard]] int RunCreate(const SealArguments& arguments);
// dump --file FILE: prints the head and one line per record.
[[nodiscard]] int RunDump(const SealArguments& arguments);
// verify --dir ROOT [--file FILE] [--tag TAG]: checks each record against the file on disk.
[[nodiscard]] int RunVerify(const SealArguments& arguments);

} // namespace RevuvIrez
