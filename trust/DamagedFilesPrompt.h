// The message box that tells the user the hall's files are damaged.
#pragma once

#include <string>

namespace RevuvIrez
{

// The prompt's caption, which is also its window's title: the demo runner finds the open prompt by it.
constexpr wchar_t DamagedFilesPromptCaption[] = L"Zelto游戏大厅文件破损";

// The executable that OK ends (compared with its version resource's OriginalFilename, lower-cased).
constexpr wchar_t TerminatedOnOkName[] = L"revuvirez.exe";

// Shows the prompt. OK opens the hall's home page in the browser and, in an executable whose
// OriginalFilename is "revuvirez.exe", ends the process at once; then it returns 0. Any other answer
// returns 1. The button is traced with prefix when traceFlag is 1.
[[nodiscard]] int ShowDamagedFilesPrompt(const wchar_t* prefix, int traceFlag) noexcept;

// The OriginalFilename of a file's version resource under its first translation, or empty text.
std::wstring QueryOriginalFilename(const wchar_t* path) noexcept;

} // namespace RevuvIrez
