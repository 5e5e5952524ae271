// The owner of one window class registration.
#pragma once

#include <windows.h> // RegisterClassW, UnregisterClassW

namespace RevuvIrez
{

// Owns one registration of a window class and unregisters it on Reset or destruction. Windows of the
// class must be destroyed before that: the system keeps a class registered while it has windows.
class WindowClass
{
public:
    // Holds no registration.
    WindowClass() noexcept = default;
    // Unregisters the class held, if any.
    ~WindowClass() { Reset(); }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    // Registers a class of that name whose windows run procedure, for instance, after giving up the one
    // held before. 1 when registered; 0 when the registration failed (for one, a class of that name
    // exists already) and nothing is held.
    [[nodiscard]] int Register(const wchar_t* name, WNDPROC procedure, HINSTANCE instance) noexcept;
    // The same for a class described whole (its name, procedure and instance included), for windows that
    // need a cursor, a background or a style of their own.
    [[nodiscard]] int Register(const WNDCLASSW& description) noexcept;
    // Unregisters the class held, if any; safe to repeat.
    void Reset() noexcept;
    // True while a registration is held.
    explicit operator bool() const noexcept { return Atom != 0; }

private:
    ATOM Atom = 0;
    HINSTANCE Instance = nullptr;
};

} // namespace RevuvIrez
