// The hall's taskbar identity.
#pragma once

namespace RevuvIrez
{

// The explicit application user model id the hall's windows are grouped under.
constexpr wchar_t TaskbarIdentity[] = L"Brannick.RevuvIrez.1";

// Sets the process's explicit application user model id on Windows 7 and later.
void SetTaskbarIdentity() noexcept;

} // namespace RevuvIrez
