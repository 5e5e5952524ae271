// Test driver for the trust check, which keeps its state for the whole process: each test scenario
// is one run of this program. Its arguments are commands, carried out in order:
//   check PATH TAG   CheckFileTrust(PATH, TAG); sends "Driver: check N = RESULT" to the debugger
//   checknull        CheckFileTrust with no path
//   lock PATH        opens PATH without sharing and keeps it open, so nobody else can read it
//   log MESSAGE      WriteTrustLog(MESSAGE)
// It ends with "Driver: done".
#include "trust/CheckFileTrust.h"
#include "trust/TrustLog.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::vector<RevuvIrez::UniqueHandle> locks; // closed after "Driver: done"
    int checks = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"check" && i + 2 < argc)
        {
            const int result = RevuvIrez::CheckFileTrust(argv[i + 1], argv[i + 2]);
            OutputDebugStringW(
                (L"Driver: check " + std::to_wstring(++checks) + L" = " + std::to_wstring(result)).c_str());
            i += 2;
        }
        else if (command == L"checknull")
        {
            const int result = RevuvIrez::CheckFileTrust(nullptr, L"CMain2");
            OutputDebugStringW(
                (L"Driver: check " + std::to_wstring(++checks) + L" = " + std::to_wstring(result)).c_str());
        }
        else if (command == L"lock" && i + 1 < argc)
        {
            locks.emplace_back(CreateFileW(argv[++i], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        else if (command == L"log" && i + 1 < argc)
        {
            RevuvIrez::WriteTrustLog(argv[++i]);
        }
        else
        {
            OutputDebugStringW((L"Driver: unknown command " + command).c_str());
            return 2;
        }
    }
    OutputDebugStringW(L"Driver: done");
    return 0;
}
