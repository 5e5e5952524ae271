#include "Md5.h"

#include "util/UniqueHandle.h"

#include <windows.h>

#include <bcrypt.h> // BCryptOpenAlgorithmProvider, BCryptCreateHash, BCryptHashData, BCryptFinishHash

#include <cstring>

namespace RevuvIrez
{

namespace
{
constexpr ULONG Md5Length = 16;

struct AlgorithmTraits
{
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};

struct HashTraits
{
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { BCryptDestroyHash(h); }
};

bool Succeeded(NTSTATUS status) noexcept
{
    return status >= 0;
}
} // namespace

void ComputeMd5(uint8_t digest[16], const uint8_t* data, int length) noexcept
{
    std::memset(digest, 0, Md5Length);
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM,
                                               /* pszImplementation */ nullptr,
                                               /* dwFlags */ 0)))
        return;
    UniqueAny<AlgorithmTraits> algorithmOwner(algorithm);
    // Create, one update, finish: BCryptHash would do it in one call, but it only exists from Windows 10
    // on, and importing it would keep the host from starting on Windows 7 and 8.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(algorithm, &hash, /* pbHashObject */ nullptr, /* cbHashObject */ 0,
                                    /* pbSecret */ nullptr, /* cbSecret */ 0, /* dwFlags */ 0)))
        return;
    UniqueAny<HashTraits> hashOwner(hash);
    uint8_t result[Md5Length];
    if (length > 0 && !Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(length),
                                                /* dwFlags */ 0)))
        return;
    if (!Succeeded(BCryptFinishHash(hash, result, Md5Length, /* dwFlags */ 0)))
        return;
    std::memcpy(digest, result, Md5Length);
}

} // namespace RevuvIrez
