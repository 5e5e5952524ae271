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
    Image = std::move(file.Bytes);
    Layout = AnalyzePEImage(Image.get(), file.Delivered);
}

CPEAnalyze::~CPEAnalyze() = default;

int CPEAnalyze::IsValid() const
{
    return Layout.Valid;
}

int CPEAnalyze::GetEntryPoint() const
{
    return static_cast<int>(Layout.EntryPoint);
}

const uint8_t* CPEAnalyze::FindCodeSection(int& length) const
{
    return FindCodeSpan(Image.get(), Layout, length);
}

} // namespace RevuvIrez
