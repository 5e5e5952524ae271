#include "PEAnalyze.h"

#include "FileBytes.h"

#include <cstdint>

namespace RevuvIrez
{

CPEAnalyze::CPEAnalyze(std::wstring path)
{
    // Only other readers are let in while the file is read.
    FileBytes file;
    if (!ReadFileBytes(path.c_str(), /* allowWriters */ false, file))
        return;
    m_image = std::move(file.Bytes);
    m_layout = AnalyzePEImage(m_image.get(), file.Delivered);
}

CPEAnalyze::~CPEAnalyze() = default;

int CPEAnalyze::IsValid() const
{
    return m_layout.Valid;
}

int CPEAnalyze::GetEntryPoint() const
{
    return static_cast<int>(m_layout.EntryPoint);
}

const uint8_t* CPEAnalyze::FindCodeSection(int& length) const
{
    return FindCodeSpan(m_image.get(), m_layout, length);
}

} // namespace RevuvIrez
