// Damage done on purpose to copies of PE files, as the trust check must catch it.
#pragma once

#include <string>

namespace TestHarness
{

// Changes one byte in the middle of a PE file's ".text" section.
void DamageCode(const std::wstring& path);
// Changes only the entry point a PE file's optional header declares.
void ChangeEntryPoint(const std::wstring& path);

} // namespace TestHarness
