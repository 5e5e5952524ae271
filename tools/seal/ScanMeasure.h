// Finding a file a PE file and measuring it as the host's trust check does, in one open of the file:
// the scan reads its beginning once, and the measurement goes on from the bytes already read.
#pragma once

#include "manifest/FileTrustMatch.h" // FileMeasurement

#include <windows.h>

#include <cstdint>
#include <string>

namespace RevuvIrez
{

// Reads up to size bytes at offset of file into buffer, the count that came in read: false when the
// file cannot be positioned or read (a read at or past its end delivers nothing and succeeds).
[[nodiscard]] bool ReadAt(HANDLE file, int64_t offset, void* buffer, DWORD size, DWORD& read) noexcept;

// What one open of a file told.
struct ScannedFile
{
    bool IsPE = false;           // "MZ", and "PE\0\0" at the offset the DOS header gives
    bool Measured = false;       // Measurement holds what MeasureFileTrust gives for the file
    FileMeasurement Measurement; // the entry point and the code section's digest, when Measured
};

// Opens path as the host's analyzer opens it (reading, other readers let in, nobody else), tells
// whether it is a PE file and, for one and with measure, measures it as MeasureFileTrust does, from one
// read of its beginning and the rest of its code section read on. false when the file cannot be opened
// so (someone writes it, or it is missing or denied) or cannot be read whole: the caller then takes the
// slower way that says why. A PE file whose analysis or digest fails is not Measured, and its
// measurement with its record says why.
// The reads go to buffers kept for the next file.
[[nodiscard]] bool ScanAndMeasure(const std::wstring& path, bool measure, ScannedFile& scanned) noexcept;

// As ScanAndMeasure, of a file already opened as the host's analyzer opens it (which stays open).
[[nodiscard]] bool MeasureOpenedFile(HANDLE file, bool measure, ScannedFile& scanned) noexcept;

} // namespace RevuvIrez
