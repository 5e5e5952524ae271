// Manifests that tests write themselves, with the sealing tool's own code: records measured from real
// files as the host measures them, bodies changed on purpose, encrypted under the build's key.
#pragma once

#include "TestHarness.h"
#include "manifest/FileTrustMatch.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestReader.h" // ManifestVersion
#include "manifest/ManifestWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ManifestFixtures
{

// Appends the record of file as it now is, stored under storedPath.
inline void AppendMeasuredRecord(const std::wstring& file, const std::wstring& storedPath,
                                 std::vector<RevuvIrez::ManifestRecord>& records)
{
    RevuvIrez::FileMeasurement measured;
    ASSERT_TRUE(RevuvIrez::MeasureFileTrust(file.c_str(), measured)) << TestHarness::Narrow(file);
    RevuvIrez::ManifestRecord record;
    record.Path = storedPath;
    record.EntryPoint = measured.EntryPoint;
    memcpy(record.Digest, measured.Digest, sizeof(record.Digest));
    records.push_back(record);
}

// Encrypts body under the build's key and writes it to path.
inline void WriteSealedBody(const std::wstring& path, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> stream;
    ASSERT_TRUE(RevuvIrez::EncryptManifestData(body.data(), static_cast<int32_t>(body.size()),
                                               RevuvIrez::ManifestKey, RevuvIrez::SealNoise(), stream));
    TestHarness::WriteBytes(path, std::vector<unsigned char>(stream.begin(), stream.end()));
}

// Writes dir + fileName (with its leading backslash), a manifest tagged tag that lists files (relative to
// dir) as they now are.
inline void WriteSealedManifest(const std::wstring& dir, const wchar_t* fileName, const std::wstring& tag,
                                const std::vector<std::wstring>& files)
{
    std::vector<RevuvIrez::ManifestRecord> records;
    for (const std::wstring& file : files)
        AppendMeasuredRecord(dir + L"\\" + file, file, records);
    std::vector<uint8_t> body;
    ASSERT_TRUE(RevuvIrez::BuildManifestBody(tag, RevuvIrez::ManifestVersion, records, body));
    WriteSealedBody(dir + fileName, body);
}

} // namespace ManifestFixtures
