#include "Md5.h"

#include "util/BcryptFunctions.h"
#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h>

#include <cstring>

namespace RevuvIrez
{

namespace
{
constexpr ULONG Md5Length = 16;

// The handles' close functions, through the bound table: a handle exists only once it is bound.
NTSTATUS CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) noexcept
{
    return BcryptLibrary()->CloseAlgorithmProvider(algorithm, /* dwFlags */ 0);
}
NTSTATUS DestroyHash(BCRYPT_HASH_HANDLE hash) noexcept
{
    return BcryptLibrary()->DestroyHash(hash);
}
using UniqueAlgorithm = UniqueAny<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
using UniqueHash = UniqueAny<BCRYPT_HASH_HANDLE, DestroyHash>;

bool Succeeded(NTSTATUS status) noexcept
{
    return status >= 0;
}
} // namespace

Md5Result ComputeMd5(uint8_t digest[16], IMd5Source& source) noexcept
{
    std::memset(digest, 0, Md5Length);
    // Handles exist only once the table is bound, so their owners' Close always finds it.
    const BcryptFunctions* const bcrypt = BcryptLibrary();
    if (bcrypt == nullptr)
        return Md5Result::PlatformFailed;
    UniqueAlgorithm algorithm;
    if (!Succeeded(bcrypt->OpenAlgorithmProvider(algorithm.put(), BCRYPT_MD5_ALGORITHM,
                                                 /* pszImplementation */ nullptr,
                                                 /* dwFlags */ 0)))
        return Md5Result::PlatformFailed;
    // Create, one update per piece, finish: BCryptHash would do a single piece in one call, but it only
    // exists from Windows 10 on, and the programs run on Windows 7.
    UniqueHash hash;
    if (!Succeeded(bcrypt->CreateHash(algorithm.get(), hash.put(), /* pbHashObject */ nullptr,
                                      /* cbHashObject */ 0, /* pbSecret */ nullptr, /* cbSecret */ 0,
                                      /* dwFlags */ 0)))
        return Md5Result::PlatformFailed;
    for (;;)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const Md5Piece piece = source.NextPiece(data, length);
        if (piece == Md5Piece::End)
            break;
        if (piece == Md5Piece::Failed || (length > 0 && data == nullptr))
            return Md5Result::SourceFailed;
        if (length > 0 &&
            !Succeeded(bcrypt->HashData(hash.get(), const_cast<PUCHAR>(data), length, /* dwFlags */ 0)))
            return Md5Result::PlatformFailed;
    }
    uint8_t result[Md5Length];
    if (!Succeeded(bcrypt->FinishHash(hash.get(), result, Md5Length, /* dwFlags */ 0)))
        return Md5Result::PlatformFailed;
    std::memcpy(digest, result, Md5Length);
    return Md5Result::Computed;
}

void ComputeMd5(uint8_t digest[16], const uint8_t* data, int length) noexcept
{
    // The bytes in memory as a source of one piece.
    class WholeBytes final : public IMd5Source
    {
    public:
        WholeBytes(const uint8_t* data, int length) : Data(data), Length(length) {}
        Md5Piece NextPiece(const uint8_t*& data, uint32_t& length) noexcept override
        {
            if (Handed)
                return Md5Piece::End;
            Handed = true;
            data = Data;
            length = static_cast<uint32_t>(Length);
            return Md5Piece::Piece;
        }

    private:
        const uint8_t* Data;
        int Length;
        bool Handed = false;
    };

    std::memset(digest, 0, Md5Length);
    if (length < 0 || (length > 0 && data == nullptr))
        return;
    WholeBytes source(data, length);
    IgnoreResult(ComputeMd5(digest, source)); // a failure leaves the digest all zeros, as promised
}

} // namespace RevuvIrez
