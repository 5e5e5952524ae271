// The taskbar identity read back from the process that set it: the host sets it for its own process, so
// this test process runs the host's code and asks shell32 what its explicit application user model id is.
#include "app/TaskbarIdentity.h"

#include "util/ModuleExport.h"
#include "util/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h> // CoTaskMemFree

#include <memory>
#include <string>

namespace
{

using GetAppIdFn = HRESULT(WINAPI*)(wchar_t**);

// The process's explicit application user model id, as shell32 gives it; hr is its result.
std::wstring ReadAppId(GetAppIdFn getAppId, HRESULT& hr)
{
    wchar_t* id = nullptr;
    hr = getAppId(&id);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(id, &CoTaskMemFree);
    return SUCCEEDED(hr) && id != nullptr ? std::wstring(id) : std::wstring();
}

TEST(TaskbarIdentity, IsTheProcessOwnIdAfterTheHostSetsIt)
{
    const RevuvIrez::UniqueModule shell32(LoadLibraryW(L"shell32.dll"));
    ASSERT_TRUE(shell32);
    const auto getAppId =
        RevuvIrez::GetModuleExport<GetAppIdFn>(shell32.get(), "GetCurrentProcessExplicitAppUserModelID");
    ASSERT_NE(nullptr, getAppId)
        << "shell32 of Windows 7 and later has GetCurrentProcessExplicitAppUserModelID";

    // Nothing in this process has set one yet.
    HRESULT hr = S_OK;
    const std::wstring before = ReadAppId(getAppId, hr);
    if (hr == E_NOTIMPL)
    {
        // Wine's shell32 accepts the identity and keeps nothing: both calls are stubs there.
        GTEST_SKIP() << "this shell32 keeps no explicit application user model id to read back";
    }
    EXPECT_NE(L"Brannick.RevuvIrez.1", before);

    RevuvIrez::SetTaskbarIdentity();
    const std::wstring after = ReadAppId(getAppId, hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(L"Brannick.RevuvIrez.1", after);
}

} // namespace
