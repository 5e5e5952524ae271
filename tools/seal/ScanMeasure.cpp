#include "ScanMeasure.h"

#include "manifest/Md5.h"
#include "manifest/PEImage.h"
#include "util/IgnoreResult.h"
#include "util/NoThrow.h"
#include "util/UniqueHandle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace RevuvIrez
{

namespace
{
// One read of this much holds the headers of nearly every library and the whole of a small one, so
// that most files are read once.
constexpr DWORD FirstRead = 64 * 1024;
// The code section beyond the first read is digested in pieces of this size, as the host's analyzer
// reads it: large enough that the reads cost little beside the digest, small enough to stay in the
// processor's cache between the read and the digest.
constexpr uint32_t CodePieceSize = 256 * 1024;

// Reads count bytes at offset into destination: false unless all of them came.
[[nodiscard]] bool ReadWholeAt(HANDLE file, int64_t offset, uint8_t* destination, size_t count) noexcept
{
    while (count > 0)
    {
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, CodePieceSize));
        DWORD delivered = 0;
        if (!ReadAt(file, offset, destination, asked, delivered) || delivered == 0)
            return false;
        destination += delivered;
        offset += delivered;
        count -= delivered;
    }
    return true;
}

// The buffers of one file's reads, kept for the next file: under Wine a fresh allocation for each file
// cost more than the file's reads did (measured: 1,000 libraries read on four threads in 143 ms with new
// buffers for each, 107 ms with kept ones).
struct ReadBuffers
{
    std::vector<uint8_t> Head; // the file's first bytes
    std::vector<uint8_t> Code; // one piece of its code section beyond them
};

// The buffers not in use, for the process's life; a thread takes a set for one file and gives it back.
// (No thread_local: the run time's destructors of such objects at a thread's end are not to be relied
// on with this tool chain.)
class ReadBufferPool
{
public:
    std::unique_ptr<ReadBuffers> Take()
    {
        {
            const std::lock_guard<std::mutex> held(Lock);
            if (!Free.empty())
            {
                std::unique_ptr<ReadBuffers> buffers = std::move(Free.back());
                Free.pop_back();
                return buffers;
            }
        }
        return std::make_unique<ReadBuffers>();
    }

    void GiveBack(std::unique_ptr<ReadBuffers> buffers) noexcept
    {
        // Out of memory for the list only loses the set.
        IgnoreResult(NoThrow([&] {
            const std::lock_guard<std::mutex> held(Lock);
            Free.push_back(std::move(buffers));
        }));
    }

private:
    std::mutex Lock;
    std::vector<std::unique_ptr<ReadBuffers>> Free;
};

ReadBufferPool& Pool()
{
    static ReadBufferPool pool;
    return pool;
}

// A set of buffers taken from the pool for one file, given back when the file is done.
class PooledBuffers
{
public:
    PooledBuffers() : Held(Pool().Take()) {}
    ~PooledBuffers() { Pool().GiveBack(std::move(Held)); }
    PooledBuffers(const PooledBuffers&) = delete;
    PooledBuffers& operator=(const PooledBuffers&) = delete;
    ReadBuffers& operator*() const noexcept { return *Held; }

private:
    std::unique_ptr<ReadBuffers> Held;
};

// The code section's raw bytes: those the first read holds, then the rest read from the file piece by
// piece into buffer.
class CodeSectionSource final : public IMd5Source
{
public:
    CodeSectionSource(HANDLE file, const std::vector<uint8_t>& held, std::vector<uint8_t>& buffer,
                      uint32_t offset, uint32_t length)
        : File(file), Held(held), Buffer(buffer), Offset(offset), Left(length)
    {
    }

    Md5Piece NextPiece(const uint8_t*& data, uint32_t& length) noexcept override
    {
        if (Left == 0)
            return Md5Piece::End;
        if (Offset < Held.size())
        {
            length = std::min<uint32_t>(Left, static_cast<uint32_t>(Held.size() - Offset));
            data = Held.data() + Offset;
        }
        else
        {
            length = std::min(Left, CodePieceSize);
            if (Buffer.size() < length && !NoThrow(false, [&] {
                    Buffer.resize(CodePieceSize);
                    return true;
                }))
                return Md5Piece::Failed;
            if (!ReadWholeAt(File, Offset, Buffer.data(), length))
                return Md5Piece::Failed;
            data = Buffer.data();
        }
        Offset += length;
        Left -= length;
        return Md5Piece::Piece;
    }

private:
    HANDLE File;
    const std::vector<uint8_t>& Held;
    std::vector<uint8_t>& Buffer;
    uint32_t Offset;
    uint32_t Left;
};

// Whether the file whose first bytes are head is a PE file, as LooksLikePEFile tells it.
[[nodiscard]] bool FindPE(HANDLE file, const std::vector<uint8_t>& head, bool& isPE) noexcept
{
    isPE = false;
    uint32_t ntOffset = 0;
    if (!ReadNtHeadersOffset(head.data(), std::min(head.size(), DosHeaderLength), ntOffset))
        return true;
    if (ntOffset + uint64_t{NtSignatureLength} <= head.size())
    {
        isPE = HasNtSignature(head.data() + ntOffset, NtSignatureLength);
        return true;
    }
    uint8_t signature[NtSignatureLength] = {};
    DWORD read = 0;
    if (!ReadAt(file, ntOffset, signature, sizeof(signature), read))
        return false;
    isPE = HasNtSignature(signature, read);
    return true;
}
} // namespace

bool ReadAt(HANDLE file, int64_t offset, void* buffer, DWORD size, DWORD& read) noexcept
{
    LARGE_INTEGER position = {};
    position.QuadPart = offset;
    read = 0;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
           ReadFile(file, buffer, size, &read, nullptr);
}

bool MeasureOpenedFile(HANDLE file, bool measure, ScannedFile& scanned) noexcept
{
    scanned = ScannedFile();
    return NoThrow(false, [&] {
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > INT32_MAX)
            return false;
        const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
        const PooledBuffers pooled;
        ReadBuffers& buffers = *pooled;
        std::vector<uint8_t>& head = buffers.Head;
        head.resize(static_cast<size_t>(std::min<uint64_t>(FirstRead, fileSize)));
        if (!ReadWholeAt(file, 0, head.data(), head.size()) || !FindPE(file, head, scanned.IsPE))
            return false;
        if (!scanned.IsPE || !measure)
            return true;
        // The analysis of a head as long as PEHeadLength asks for equals that of the whole file.
        for (uint64_t wanted = std::min(PEHeadLength(head.data(), head.size()), fileSize);
             wanted > head.size(); wanted = std::min(PEHeadLength(head.data(), head.size()), fileSize))
        {
            const size_t held = head.size();
            head.resize(static_cast<size_t>(wanted));
            if (!ReadWholeAt(file, static_cast<int64_t>(held), head.data() + held, head.size() - held))
                return false;
        }
        const PEImageLayout layout = AnalyzePEHeaders(head.data(), head.size(), fileSize);
        if (!layout.Valid)
            return true;
        CodeSectionSource code(file, head, buffers.Code, layout.CodeOffset,
                               layout.HasCodeSection ? layout.CodeLength : 0);
        if (ComputeMd5(scanned.Measurement.Digest, code) != Md5Result::Computed)
            return true;
        scanned.Measurement.EntryPoint = layout.EntryPoint;
        scanned.Measured = true;
        return true;
    });
}

bool ScanAndMeasure(const std::wstring& path, bool measure, ScannedFile& scanned) noexcept
{
    scanned = ScannedFile();
    return NoThrow(false, [&] {
        // As CPEAnalyze opens it: only other readers are let in while the file is open.
        const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            /* lpSecurityAttributes */ nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, /* hTemplateFile */ nullptr));
        return file && MeasureOpenedFile(file.get(), measure, scanned);
    });
}

} // namespace RevuvIrez
