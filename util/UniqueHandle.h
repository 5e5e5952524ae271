// Move-only owners of Win32 handles: one template, one alias per kind of handle.
#pragma once

#include "util/IgnoreResult.h"

#include <windows.h> // CloseHandle, FreeLibrary, FindClose, FindCloseChangeNotification, DestroyWindow

#include <utility>

namespace RevuvIrez
{

// Which values of a handle kind mean "none", and which one an empty owner holds.
enum class NoHandle
{
    Null,          // null alone; an empty owner holds null
    NullOrInvalid, // null and INVALID_HANDLE_VALUE; an empty owner holds null
    InvalidOrNull, // the same two; an empty owner holds INVALID_HANDLE_VALUE, as the call fails with
};

// Owns one Handle, which Close closes; None says which values hold no handle.
// Closing keeps the thread's last-error value, so a failure's code survives the cleanup. A failed close
// is not reported: the owner lets go of the handle either way, and nothing could be retried.
template <typename Handle, auto Close, NoHandle None = NoHandle::Null> class UniqueAny
{
public:
    // Owns nothing.
    UniqueAny() noexcept = default;
    // Takes ownership of handle, which may be a value that means "none".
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
    explicit operator bool() const noexcept { return IsHandle(Held); }
    // Gives up ownership without closing.
    [[nodiscard]] Handle release() noexcept { return std::exchange(Held, Empty()); }
    // Closes the held handle, if any, and takes the new one.
    void reset(Handle handle = Empty()) noexcept
    {
        Handle old = std::exchange(Held, handle);
        if (IsHandle(old))
        {
            const DWORD lastError = GetLastError();
            IgnoreResult(Close(old)); // see the class comment
            SetLastError(lastError);
        }
    }
    // Closes the held handle, if any, and gives the place of the empty one to a call that writes a new
    // handle through an out-parameter.
    Handle* put() noexcept
    {
        reset();
        return &Held;
    }

private:
    static Handle Empty() noexcept
    {
        if constexpr (None == NoHandle::InvalidOrNull)
            return INVALID_HANDLE_VALUE;
        else
            return nullptr;
    }
    static bool IsHandle(Handle handle) noexcept
    {
        if constexpr (None == NoHandle::Null)
            return handle != nullptr;
        else
            return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }

    Handle Held = Empty();
};

// Kernel handles: CreateFileW fails with INVALID_HANDLE_VALUE, most other calls with null.
using UniqueHandle = UniqueAny<HANDLE, CloseHandle, NoHandle::NullOrInvalid>;
// Modules from LoadLibraryW.
using UniqueModule = UniqueAny<HMODULE, FreeLibrary>;
// FindFirstChangeNotificationW fails with INVALID_HANDLE_VALUE, not null.
using UniqueChangeHandle = UniqueAny<HANDLE, FindCloseChangeNotification, NoHandle::InvalidOrNull>;
// Windows from CreateWindowExW.
using UniqueWindow = UniqueAny<HWND, DestroyWindow>;
// FindFirstFileW fails with INVALID_HANDLE_VALUE, not null.
using UniqueFindHandle = UniqueAny<HANDLE, FindClose, NoHandle::InvalidOrNull>;

} // namespace RevuvIrez
