#include "Unprotectable.h"

#include "SealFiles.h" // IsEmptyCodeDigest, IsZeroDigest

#include "manifest/FileTrustMatch.h"
#include "manifest/PEImage.h"
#include "util/UniqueHandle.h"

#include <windows.h>

namespace RevuvIrez
{

namespace
{
// IMAGE_NT_OPTIONAL_HDR64_MAGIC, after the NT signature and the 20-byte file header.
constexpr uint16_t Pe32PlusMagic = 0x20B;
constexpr uint32_t OptionalHeaderOffset = NtSignatureLength + 20;

[[nodiscard]] bool ReadAt(HANDLE file, uint32_t offset, uint8_t* bytes, DWORD count)
{
    OVERLAPPED at = {};
    at.Offset = offset;
    DWORD read = 0;
    return ReadFile(file, bytes, count, &read, &at) && read == count;
}

// Whether the file's optional header is that of a PE32+ image.
[[nodiscard]] bool IsPe32Plus(const std::wstring& path)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    uint8_t dosHeader[DosHeaderLength] = {};
    uint32_t ntOffset = 0;
    uint8_t magic[2] = {};
    return file && ReadAt(file.get(), 0, dosHeader, sizeof(dosHeader)) &&
           ReadNtHeadersOffset(dosHeader, sizeof(dosHeader), ntOffset) &&
           ReadAt(file.get(), ntOffset + OptionalHeaderOffset, magic, sizeof(magic)) &&
           (magic[0] | magic[1] << 8) == Pe32PlusMagic;
}
} // namespace

bool IsUnprotectable(const std::wstring& path, const FileMeasurement* measured, std::wstring& reason)
{
    FileMeasurement measuredHere;
    if (measured == nullptr)
    {
        if (!MeasureFileTrust(path.c_str(), measuredHere))
            return false;
        measured = &measuredHere;
    }
    if (IsZeroDigest(measured->Digest) || !IsEmptyCodeDigest(measured->Digest))
        return false;
    reason = IsPe32Plus(path)
                 ? L"a 64-bit PE32+ file: the host's analyzer looks for its section table at the "
                   L"PE32 offset and finds no code section, so no record can protect it"
                 : L"no code section that the host's analyzer finds (a resource-only or forwarder "
                   L"library), so no record can protect it";
    return true;
}

} // namespace RevuvIrez
