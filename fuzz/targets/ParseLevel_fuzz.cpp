// ParseLevel on a level word as the INI service gives it (any UTF-16 text): one of the five levels, and
// a level other than "none" only for its word in some mix of case.
#include "FuzzSupport.h"

#include "abi/ComponentAbi.h"
#include "logging/LogConfigText.h"

using namespace RevuvIrez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = FuzzSupport::WideFromUtf16(data, size);
    const int level = ParseLevel(text.c_str());

    const struct
    {
        const wchar_t* Word;
        int Level;
    } words[] = {
        {L"trace", LogLevelTrace}, {L"keytrace", LogLevelKeyTrace}, {L"warning", LogLevelWarning},
        {L"error", LogLevelError}, {L"none", LogLevelNone},
    };
    // The run time's default locale changes only A-Z, so the word is the text with A-Z lowered.
    const std::wstring lowered = FuzzSupport::LowerAscii(FuzzSupport::UpToZero(text));
    int expected = LogLevelNone;
    for (const auto& word : words)
    {
        if (lowered == word.Word)
            expected = word.Level;
    }
    FUZZ_CHECK(level == expected);
    FUZZ_CHECK(ParseLevel(nullptr) == LogLevelNone);
    return 0;
}
