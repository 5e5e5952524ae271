#include "DamagedFilesPrompt.h"

#include "HomePage.h" // generated: the hall's home page, a build setting
#include "TrustLog.h"
#include "util/IgnoreResult.h"
#include "util/ModuleFileName.h"
#include "util/NoThrow.h"
#include "util/PathHelpers.h"
#include "util/TextPass.h"
#include "util/VersionFunctions.h"

#include <windows.h>
#include <shellapi.h> // ShellExecuteW

#include <cstdio>
#include <vector>

namespace RevuvIrez
{

namespace
{
constexpr wchar_t PromptBody[] =
    L"Zelto游戏大厅文件已经破损，可能无法正常进行游戏。点击确定，退出并重新下载安装Zelto游戏"
    L"大厅；点击取消，继续使用。";
constexpr wchar_t TraceOk[] = L"Click OK Btn, Terminate Process and Open URL";
constexpr wchar_t TraceCancel[] = L"Click Cancel Btn";
constexpr wchar_t BrowserProgram[] = L"iexplore";
// OK/Cancel with the warning icon, OK the default button.
constexpr UINT PromptStyle = MB_OKCANCEL | MB_ICONEXCLAMATION; // 0x31
} // namespace

std::wstring QueryOriginalFilename(const wchar_t* path) noexcept
{
    // Without the system's version library no file has a version resource to read.
    const VersionFunctions* const version = VersionLibrary();
    if (version == nullptr)
        return std::wstring();
    return NoThrow(std::wstring(), [&] {
        DWORD ignored = 0;
        const DWORD size = version->GetFileVersionInfoSize(path, &ignored);
        if (size == 0)
            return std::wstring();
        std::vector<unsigned char> block(size, 0);
        if (!version->GetFileVersionInfo(path, 0, size, block.data()))
            return std::wstring();

        struct Translation
        {
            WORD Language;
            WORD CodePage;
        };
        Translation* translations = nullptr;
        UINT translationBytes = 0;
        if (!version->VerQueryValue(block.data(), L"\\VarFileInfo\\Translation",
                                    reinterpret_cast<void**>(&translations), &translationBytes) ||
            translations == nullptr || translationBytes < sizeof(Translation))
        {
            return std::wstring();
        }

        // The query has a fixed length of 41 characters, so it always fits and its count is not needed.
        wchar_t query[PathCapacity] = {};
        IgnoreResult(_snwprintf_s(query, PathCapacity, _TRUNCATE,
                                  L"\\StringFileInfo\\%04x%04x\\OriginalFilename", translations[0].Language,
                                  translations[0].CodePage));
        wchar_t* value = nullptr;
        UINT valueLength = 0;
        if (!version->VerQueryValue(block.data(), query, reinterpret_cast<void**>(&value), &valueLength) ||
            value == nullptr)
            return std::wstring();
        return std::wstring(value);
    });
}

int ShowDamagedFilesPrompt(const wchar_t* prefix, int traceFlag) noexcept
{
    const int answer = MessageBoxW(/* hWnd */ nullptr, PromptBody, DamagedFilesPromptCaption, PromptStyle);
    if (answer != IDOK)
    {
        // Cancel, Escape, the close button, or a box that could not be shown.
        TraceTrustStep(prefix, TraceCancel, traceFlag);
        return 1;
    }

    TraceTrustStep(prefix, TraceOk, traceFlag);
    // Whether the browser started is not examined: the prompt's outcome is the same either way.
    IgnoreResult(ShellExecuteW(/* hwnd */ nullptr, /* lpOperation */ nullptr, BrowserProgram, HallHomePage,
                               /* lpDirectory */ nullptr, SW_SHOW));

    // Also a name cut to 259 characters, or an empty one, is asked for its version resource; where none
    // is found the process simply goes on.
    wchar_t exePath[PathCapacity] = {};
    IgnoreResult(ReadModuleFileName(GetModuleHandleW(nullptr), exePath, PathCapacity));
    // Out of memory while comparing: the process goes on, as it does in any other executable.
    IgnoreResult(NoThrow([&] {
        // The comparison lower-cases as towlower does in the default locale: A-Z only.
        if (LowerAsciiLetters(QueryOriginalFilename(exePath)) == TerminatedOnOkName)
        {
            // At once: no exit processing, and the caller never resumes. Should the process survive the
            // call, the prompt's answer is still reported.
            IgnoreResult(TerminateProcess(GetCurrentProcess(), 0));
        }
    }));
    return 0;
}

} // namespace RevuvIrez
