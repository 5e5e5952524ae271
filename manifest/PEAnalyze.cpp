#include "PEAnalyze.h"

#include "Md5.h"
#include "util/NoThrow.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace RevuvIrez
{

namespace
{
// Enough for the headers of nearly every library, so that one read fetches them.
constexpr size_t FirstHeadRead = 4096;
// Large enough that the reads cost little beside the digest, small enough to stay in the processor's
// cache between the read and the digest (measured: 64 KiB to 256 KiB are equally fast, 4 MiB slower).
constexpr uint32_t CodePieceSize = 256 * 1024;

// Reads count bytes at the file's current position into destination: false unless all of them came.
bool ReadWhole(HANDLE file, uint8_t* destination, size_t count) noexcept
{
    while (count > 0)
    {
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, UINT32_MAX));
        DWORD delivered = 0;
        if (!ReadFile(file, destination, asked, &delivered, /* lpOverlapped */ nullptr) || delivered == 0)
            return false;
        destination += delivered;
        count -= delivered;
    }
    return true;
}

// The leading bytes of the file that the header analysis reads (PEHeadLength), or fewer when the file
// ends first; false when they cannot be read.
bool ReadHead(HANDLE file, uint64_t fileSize, std::vector<uint8_t>& head) noexcept
{
    return NoThrow(false, [&] {
        uint64_t wanted = std::min<uint64_t>(FirstHeadRead, fileSize);
        while (wanted > head.size())
        {
            const size_t held = head.size();
            head.resize(static_cast<size_t>(wanted));
            if (!ReadWhole(file, head.data() + held, head.size() - held))
                return false;
            wanted = std::min<uint64_t>(PEHeadLength(head.data(), head.size()), fileSize);
        }
        return true;
    });
}

// The code section's raw bytes, read from the file piece by piece into one buffer.
class CodeSectionPieces final : public IMd5Source
{
public:
    CodeSectionPieces(HANDLE file, uint8_t* buffer, uint32_t bufferSize, uint32_t length)
        : File(file), Buffer(buffer), BufferSize(bufferSize), Left(length)
    {
    }

    Md5Piece NextPiece(const uint8_t*& data, uint32_t& length) noexcept override
    {
        if (Left == 0)
            return Md5Piece::End;
        const uint32_t piece = std::min(Left, BufferSize);
        if (!ReadWhole(File, Buffer, piece))
            return Md5Piece::Failed;
        Left -= piece;
        data = Buffer;
        length = piece;
        return Md5Piece::Piece;
    }

private:
    HANDLE File;
    uint8_t* Buffer;
    uint32_t BufferSize;
    uint32_t Left;
};
} // namespace

CPEAnalyze::CPEAnalyze(const std::wstring& path)
{
    // Only other readers are let in while the file is open.
    File.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, /* lpSecurityAttributes */ nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
    if (!File)
        return;
    // The whole size, not only its low 32 bits: a file of 4 GiB and more must not pass for a short one.
    // Lengths are 32-bit signed, so 2 GiB - 1 is the largest file analysed.
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(File.get(), &size) || size.QuadPart < 0 || size.QuadPart > INT32_MAX)
        return;
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    std::vector<uint8_t> head;
    if (!ReadHead(File.get(), fileSize, head))
        return;
    Layout = AnalyzePEHeaders(head.data(), head.size(), fileSize);
}

CPEAnalyze::~CPEAnalyze() = default;

int CPEAnalyze::IsValid() const
{
    return Layout.Valid ? 1 : 0;
}

int CPEAnalyze::GetEntryPoint() const
{
    return static_cast<int>(Layout.EntryPoint);
}

int CPEAnalyze::FindCodeSection(uint32_t& offset, int& length) const
{
    if (!Layout.Valid || !Layout.HasCodeSection)
        return 0;
    offset = Layout.CodeOffset;
    // The span lies within the file, which is below 2 GiB, so the length fits.
    length = static_cast<int>(Layout.CodeLength);
    return 1;
}

bool CPEAnalyze::DigestCodeSection(uint8_t digest[16])
{
    std::memset(digest, 0, 16);
    if (!Layout.Valid)
        return false;
    const uint32_t length = Layout.HasCodeSection ? Layout.CodeLength : 0;
    LARGE_INTEGER start = {};
    start.QuadPart = Layout.CodeOffset;
    if (length > 0 && !SetFilePointerEx(File.get(), start, /* lpNewFilePointer */ nullptr, FILE_BEGIN))
        return false;
    const uint32_t bufferSize = std::min(length, CodePieceSize);
    const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max<uint32_t>(bufferSize, 1)]);
    if (!buffer)
        return false;
    CodeSectionPieces pieces(File.get(), buffer.get(), bufferSize, length);
    // A platform that cannot digest fails the digest as unreadable bytes do: a file that could not be
    // verified is never taken for one that was.
    return ComputeMd5(digest, pieces) == Md5Result::Computed;
}

} // namespace RevuvIrez
