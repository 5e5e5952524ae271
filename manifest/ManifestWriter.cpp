#include "ManifestWriter.h"

namespace RevuvIrez
{

namespace
{
void AppendInteger(std::vector<uint8_t>& body, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        body.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendText(std::vector<uint8_t>& body, const std::wstring& text)
{
    const size_t byteCount = text.size() * 2;
    body.push_back(static_cast<uint8_t>(byteCount));
    body.push_back(static_cast<uint8_t>(byteCount >> 8));
    for (wchar_t unit : text)
    {
        body.push_back(static_cast<uint8_t>(unit));
        body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(unit) >> 8));
    }
}
} // namespace

bool BuildManifestBody(const std::wstring& tag, int32_t version, const std::vector<ManifestRecord>& records,
                       std::vector<uint8_t>& body)
{
    if (tag.size() > MaxManifestTextUnits || records.size() > static_cast<size_t>(INT32_MAX))
        return false;
    for (const ManifestRecord& record : records)
    {
        if (record.Path.size() > MaxManifestTextUnits)
            return false;
    }
    AppendText(body, tag);
    AppendInteger(body, static_cast<uint32_t>(version));
    AppendInteger(body, static_cast<uint32_t>(records.size()));
    for (const ManifestRecord& record : records)
    {
        AppendText(body, record.Path);
        AppendInteger(body, record.EntryPoint);
        body.insert(body.end(), record.Digest, record.Digest + sizeof(record.Digest));
    }
    return true;
}

} // namespace RevuvIrez
