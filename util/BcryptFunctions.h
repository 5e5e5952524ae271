// The functions of the platform's cryptography library (CNG) that the programs call.
#pragma once

#include <windows.h>

#include <bcrypt.h>

namespace RevuvIrez
{

// bcrypt.dll's functions, bound together from the system folder's copy.
struct BcryptFunctions
{
    decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
    decltype(&BCryptCreateHash) CreateHash = nullptr;
    decltype(&BCryptHashData) HashData = nullptr;
    decltype(&BCryptFinishHash) FinishHash = nullptr;
    decltype(&BCryptDestroyHash) DestroyHash = nullptr;
    decltype(&BCryptGenRandom) GenRandom = nullptr;
};

// The table, bound at the first call for the whole process; null when the system folder has no bcrypt.dll
// or it lacks one of the functions.
[[nodiscard]] const BcryptFunctions* BcryptLibrary() noexcept;

} // namespace RevuvIrez
