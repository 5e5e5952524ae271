// ExtractSwitchName on a line of the [SwitchLevels] section (any UTF-16 text): the name buffer of 64
// characters is never overrun and always ends in zeros; a name is the 1 to 63 blank-free characters
// before the first "=", and a refused line leaves the buffer cleared.
#include "FuzzSupport.h"

#include "logging/LogConfigText.h"

#include <memory>

using namespace RevuvIrez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring line = FuzzSupport::WideFromUtf16(data, size);
    // Exactly the capacity, so that a write past it is caught; filled so that a missed clear shows.
    std::unique_ptr<wchar_t[]> name(new wchar_t[SwitchNameCapacity]);
    for (int i = 0; i < SwitchNameCapacity; ++i)
        name[i] = L'#';
    const int result = ExtractSwitchName(line.c_str(), name.get());

    const std::wstring seen = FuzzSupport::UpToZero(line);
    const size_t equals = seen.find(L'=');
    const bool named = equals != std::wstring::npos && equals >= 1 && equals < SwitchNameCapacity &&
                       seen.find(L' ') > equals;
    FUZZ_CHECK(result == (named ? 1 : 0));
    const size_t length = named ? equals : 0;
    FUZZ_CHECK(std::wstring(name.get(), length) == seen.substr(0, length));
    for (size_t i = length; i < static_cast<size_t>(SwitchNameCapacity); ++i)
        FUZZ_CHECK(name[i] == L'\0');

    FUZZ_CHECK(ExtractSwitchName(nullptr, name.get()) == 0);
    FUZZ_CHECK(ExtractSwitchName(line.c_str(), nullptr) == 0);
    return 0;
}
