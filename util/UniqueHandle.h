// Move-only owners of Win32 handles: one template, one alias per kind of handle.
#pragma once

#include <windows.h> // CloseHandle, FreeLibrary, FindClose, FindCloseChangeNotification, DestroyWindow

#include <utility>

namespace RevuvIrez
{

// Owns one handle described by Traits (its type, its invalid value, its close function).
// Closing keeps the thread's last-error value, so a failure's code survives the cleanup. A failed close
// is not reported: the owner lets go of the handle either way, and nothing could be retried.
template <typename Traits> class UniqueAny
{
public:
    // The kind of handle owned.
    using Handle = typename Traits::Handle;

    // Owns nothing.
    UniqueAny() noexcept = default;
    // Takes ownership of handle, which may be the invalid value.
    explicit UniqueAny(Handle handle) noexcept : Held(handle) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    // Takes over what other owns, leaving it empty.
    UniqueAny(UniqueAny&& other) noexcept : Held(other.release()) {}
    // Closes what this owns and takes over what other owns.
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    // Closes the held handle, if any.
    ~UniqueAny() { reset(); }

    // The handle, still owned.
    Handle get() const noexcept { return Held; }
    // True when a handle is held.
    explicit operator bool() const noexcept { return Traits::IsValid(Held); }
    // Gives up ownership without closing.
    [[nodiscard]] Handle release() noexcept { return std::exchange(Held, Traits::Invalid()); }
    // Closes the held handle, if any, and takes the new one.
    void reset(Handle handle = Traits::Invalid()) noexcept
    {
        Handle old = std::exchange(Held, handle);
        if (Traits::IsValid(old))
        {
            const DWORD lastError = GetLastError();
            Traits::Close(old);
            SetLastError(lastError);
        }
    }

private:
    Handle Held = Traits::Invalid();
};

// Kernel handles, where both null and INVALID_HANDLE_VALUE mean "none".
struct KernelHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { (void)CloseHandle(h); }
};

// Modules from LoadLibraryW; null means "none".
struct ModuleTraits
{
    using Handle = HMODULE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { (void)FreeLibrary(h); }
};

// FindFirstChangeNotificationW fails with INVALID_HANDLE_VALUE, not null.
struct ChangeHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { (void)FindCloseChangeNotification(h); }
};

// Windows from CreateWindowExW; null means "none".
struct WindowTraits
{
    using Handle = HWND;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { (void)DestroyWindow(h); }
};

// FindFirstFileW fails with INVALID_HANDLE_VALUE, not null.
struct FindHandleTraits
{
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { (void)FindClose(h); }
};

using UniqueHandle = UniqueAny<KernelHandleTraits>;       // CloseHandle
using UniqueModule = UniqueAny<ModuleTraits>;             // FreeLibrary
using UniqueChangeHandle = UniqueAny<ChangeHandleTraits>; // FindCloseChangeNotification
using UniqueWindow = UniqueAny<WindowTraits>;             // DestroyWindow
using UniqueFindHandle = UniqueAny<FindHandleTraits>;     // FindClose

} // namespace RevuvIrez
