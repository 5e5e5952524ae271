#include "FactoryLibrary.h"

#include <cwchar>

namespace RevuvIrez
{

namespace
{
// The factory library's path is built in 512 characters, wider than MAX_PATH.
constexpr int FactoryPathCapacity = 512;

template <typename Fn> Fn LookUp(HMODULE module, const char* name) noexcept
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
} // namespace

FactoryLibrary::FactoryLibrary() noexcept
{
    wchar_t exePath[FactoryPathCapacity] = {};
    const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), exePath, FactoryPathCapacity);
    exePath[length < FactoryPathCapacity ? length : FactoryPathCapacity - 1] = L'\0';
    if (wchar_t* lastSlash = wcsrchr(exePath, L'\\'))
        *lastSlash = L'\0';

    wchar_t libraryPath[FactoryPathCapacity] = {};
    _snwprintf_s(libraryPath, FactoryPathCapacity, _TRUNCATE, L"%s\\%s", exePath, FactoryLibraryFile);

    // No trust check is made on the factory library.
    m_module = LoadLibraryW(libraryPath);
    if (m_module == nullptr)
        return;
    m_getFactory = LookUp<GetFactoryFn>(m_module, "GetFactory");
    m_createFactorys = LookUp<CreateFactorysFn>(m_module, "CreateFactorys");
    m_releaseFactorys = LookUp<ReleaseFactorysFn>(m_module, "ReleaseFactorys");
    if (m_createFactorys != nullptr)
        m_createFactorys();
}

FactoryLibrary::~FactoryLibrary()
{
    if (m_releaseFactorys != nullptr)
        m_releaseFactorys();
    if (m_module != nullptr)
        FreeLibrary(m_module);
}

} // namespace RevuvIrez
