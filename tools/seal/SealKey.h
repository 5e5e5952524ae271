// The key a run seals or reads with: given on the command line, in a file, in the environment, or the
// one the tool was built with. Never shown: a message names where a key came from and what is wrong
// with it, not its digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace RevuvIrez
{

// The environment variable that holds the key when neither --key nor --key-file gives one; named as the
// build setting that gives the built-in key.
constexpr wchar_t KeyVariable[] = L"REVUVIREZ_MANIFEST_KEY";

// The key's text in a key file's bytes: its first line (up to the first LF), without a UTF-8
// byte-order mark before it and without the CRs, LFs, spaces and tabs at its end. Every byte stands for
// itself, as a key's digits are ASCII.
std::wstring KeyFileText(const std::string& bytes);

// Fills key by the first of: given (--key's digits), file (--key-file's path, read as KeyFileText
// says), the environment variable KeyVariable when it is set and not empty, and the build's key. false,
// with why in problem (naming the source, never the digits), when the text of the source taken is not
// 32 hexadecimal digits, is a key no build can have, or the file cannot be read; key is then untouched.
// Throws std::bad_alloc.
[[nodiscard]] bool TakeKey(const std::optional<std::wstring>& given, const std::optional<std::wstring>& file,
                           uint8_t key[16], std::wstring& problem);

} // namespace RevuvIrez
