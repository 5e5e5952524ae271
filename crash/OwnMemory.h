// Reads of this process's own memory that fail rather than fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RevuvIrez
{

// Copies size bytes at address of this process into out; false, rather than a fault, where they are not
// all readable. The writer reads the modules' headers and resources and the faulting thread's stack this
// way: a module that broke its own image, or a stack that the fault left torn, must not bring it down.
[[nodiscard]] bool ReadOwnMemory(const void* address, void* out, size_t size) noexcept;
// The same at an address the platform hands over as a number (a register, a stack word).
[[nodiscard]] bool ReadOwnMemory(uintptr_t address, void* out, size_t size) noexcept;

} // namespace RevuvIrez
