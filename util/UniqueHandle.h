// Move-only owners of Win32 handles: one template, one alias per kind of handle.
#pragma once

#include <windows.h>

#include <utility>

namespace RevuvIrez
{

// Owns one handle described by Traits (its type, its invalid value, its close function).
// Closing keeps the thread's last-error value, so a failure's code survives the cleanup.
template <typename Traits> class UniqueAny
{
public:
    using Handle = typename Traits::Handle;

    UniqueAny() noexcept = default;
    explicit UniqueAny(Handle handle) noexcept : m_handle(handle) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : m_handle(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    // The handle, still owned.
    Handle get() const noexcept { return m_handle; }
    // True when a handle is held.
    explicit operator bool() const noexcept { return Traits::IsValid(m_handle); }
    // Gives up ownership without closing.
    [[nodiscard]] Handle release() noexcept { return std::exchange(m_handle, Traits::Invalid()); }
    // Closes the held handle, if any, and takes the new one.
    void reset(Handle handle = Traits::Invalid()) noexcept
    {
        Handle old = std::exchange(m_handle, handle);
        if (Traits::IsValid(old))
        {
            const DWORD lastError = GetLastError();
            Traits::Close(old);
            SetLastError(lastError);
        }
    }

private:
    Handle m_handle = Traits::Invalid();
};

// Kernel handles, where both null and INVALID_HANDLE_VALUE mean "none".
struct KernelHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { CloseHandle(h); }
};

struct ModuleTraits
{
    using Handle = HMODULE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { FreeLibrary(h); }
};

// FindFirstChangeNotificationW fails with INVALID_HANDLE_VALUE, not null.
struct ChangeHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { FindCloseChangeNotification(h); }
};

struct WindowTraits
{
    using Handle = HWND;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { DestroyWindow(h); }
};

struct FindHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { FindClose(h); }
};

using UniqueHandle = UniqueAny<KernelHandleTraits>;       // CloseHandle
using UniqueModule = UniqueAny<ModuleTraits>;             // FreeLibrary
using UniqueChangeHandle = UniqueAny<ChangeHandleTraits>; // FindCloseChangeNotification
using UniqueWindow = UniqueAny<WindowTraits>;             // DestroyWindow
using UniqueFindHandle = UniqueAny<FindHandleTraits>;     // FindClose

} // namespace RevuvIrez
