// The modules loaded in this process, as the loader lists them.
#pragma once

#include <windows.h> // HMODULE

#include <vector>

namespace RevuvIrez
{

// The modules of this process in the loader's load order, the executable first: the order in which a
// module snapshot (CreateToolhelp32Snapshot with TH32CS_SNAPMODULE) lists them. Empty when they cannot be
// listed. No reference is added to any of them.
[[nodiscard]] std::vector<HMODULE> LoadedModules() noexcept;

// The first loaded module, in load order, whose file name without its folder is baseName (case ignored
// as the loader ignores it), from whatever folder it was loaded; null when there is none. What
// GetModuleHandleW gives for a bare name, and like it adds no reference, but it looks at the loaded
// modules only: Wine's GetModuleHandleW searches the folders of the DLL path on disk, at some
// milliseconds a call, for a name that is not loaded.
[[nodiscard]] HMODULE FindLoadedModule(const wchar_t* baseName) noexcept;

} // namespace RevuvIrez
