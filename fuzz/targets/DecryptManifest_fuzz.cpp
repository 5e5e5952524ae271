// DecryptManifestData over three kinds of stream: the input itself as an encrypted manifest (the sealed
// seeds decrypt under the build's key), the input as a plain stream that is encrypted first (so that
// the fuzzer steers the header byte, the padding and the trailing zeros it cannot reach through the
// cipher), and the input as a body sealed by the sealing tool's encryption.
#include "FuzzSupport.h"

#include "manifest/ManifestCipher.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace RevuvIrez;

namespace
{
constexpr uint8_t Untouched = 0xA5;
constexpr int32_t FixedOverhead = 10; // header byte, two salt bytes, seven trailing zeros
constexpr int32_t TrailerLength = 7;

struct Outcome
{
    int Result = 0;
    int32_t OutputLength = 0;
    std::vector<uint8_t> Output; // capacity bytes as the call left them
};

// One call with an output buffer of exactly capacity bytes, so that a write past it is caught.
Outcome Decrypt(const uint8_t* stream, int32_t length, int32_t capacity)
{
    const size_t allocated = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    std::unique_ptr<uint8_t[]> output(new uint8_t[allocated]);
    std::memset(output.get(), Untouched, allocated);
    Outcome outcome;
    outcome.OutputLength = capacity;
    outcome.Result = DecryptManifestData(stream, length, ManifestKey, output.get(), outcome.OutputLength);
    outcome.Output.assign(output.get(), output.get() + allocated);
    return outcome;
}

bool UntouchedFrom(const Outcome& outcome, size_t first)
{
    for (size_t i = first; i < outcome.Output.size(); ++i)
    {
        if (outcome.Output[i] != Untouched)
            return false;
    }
    return true;
}

// What any stream must give: a failure before the header test leaves output and length alone; past it
// the length is the body length, and nothing is written behind the body.
void CheckCall(const uint8_t* stream, int32_t length, int32_t capacity, const Outcome& outcome)
{
    FUZZ_CHECK(outcome.Result == 0 || outcome.Result == 1);
    const bool wholeBlocks = length >= 16 && length % 8 == 0;
    int32_t bodyLength = -1;
    if (wholeBlocks)
    {
        uint8_t first[8];
        DecryptBlock(stream, ManifestKey, first);
        bodyLength = length - (first[0] & 7) - FixedOverhead;
    }
    if (!wholeBlocks || bodyLength < 0 || capacity < bodyLength)
    {
        FUZZ_CHECK(outcome.Result == 0);
        FUZZ_CHECK(outcome.OutputLength == capacity);
        FUZZ_CHECK(UntouchedFrom(outcome, 0));
        return;
    }
    FUZZ_CHECK(outcome.OutputLength == bodyLength);
    FUZZ_CHECK(outcome.OutputLength >= 0 && outcome.OutputLength <= capacity);
    FUZZ_CHECK(UntouchedFrom(outcome, static_cast<size_t>(bodyLength)));
}

// Decrypts with the loader's capacity (the stream's length), the exact body length and one byte less;
// the first two must agree, and so must decrypting the stream in place, as the loader does. Returns
// the outcome with the loader's capacity.
Outcome DecryptEveryWay(const uint8_t* stream, int32_t length)
{
    const Outcome loader = Decrypt(stream, length, length);
    CheckCall(stream, length, length, loader);
    if (length > 0)
    {
        std::vector<uint8_t> inPlace(stream, stream + length);
        int32_t inPlaceLength = length;
        const int inPlaceResult =
            DecryptManifestData(inPlace.data(), length, ManifestKey, inPlace.data(), inPlaceLength);
        FUZZ_CHECK(inPlaceResult == loader.Result && inPlaceLength == loader.OutputLength);
        if (inPlaceResult == 1)
            FUZZ_CHECK(std::equal(inPlace.begin(), inPlace.begin() + inPlaceLength, loader.Output.begin()));
    }
    if (loader.OutputLength != length) // the header test passed
    {
        const int32_t bodyLength = loader.OutputLength;
        const Outcome exact = Decrypt(stream, length, bodyLength);
        CheckCall(stream, length, bodyLength, exact);
        FUZZ_CHECK(exact.Result == loader.Result);
        FUZZ_CHECK(
            std::equal(exact.Output.begin(), exact.Output.begin() + bodyLength, loader.Output.begin()));
        const Outcome short1 = Decrypt(stream, length, bodyLength - 1);
        CheckCall(stream, length, bodyLength - 1, short1);
        FUZZ_CHECK(short1.Result == 0);
    }
    return loader;
}

// The input cut to whole blocks is the plain stream; the layout alone says what decryption must give.
void CheckPlainStream(const uint8_t* data, size_t size)
{
    const size_t length = size - size % 8;
    if (length == 0)
        return;
    std::vector<uint8_t> stream(data, data + length);
    EncryptManifestStream(stream.data(), stream.size(), ManifestKey);
    const int32_t streamLength = static_cast<int32_t>(length);
    const Outcome outcome = DecryptEveryWay(stream.data(), streamLength);
    if (length < 16)
    {
        FUZZ_CHECK(outcome.Result == 0);
        return;
    }
    const int32_t padding = data[0] & 7;
    const int32_t bodyLength = streamLength - padding - FixedOverhead;
    if (bodyLength < 0)
    {
        FUZZ_CHECK(outcome.Result == 0 && outcome.OutputLength == streamLength);
        return;
    }
    // The body is written whole before the trailing zeros are looked at.
    FUZZ_CHECK(outcome.OutputLength == bodyLength);
    FUZZ_CHECK(std::equal(outcome.Output.begin(), outcome.Output.begin() + bodyLength, data + 3 + padding));
    bool zeros = true;
    for (size_t i = length - TrailerLength; i < length; ++i)
        zeros = zeros && data[i] == 0;
    FUZZ_CHECK(outcome.Result == (zeros ? 1 : 0));
}

// The input as a body sealed by the sealing tool, with noise taken from the input: it must come back.
void CheckSealedBody(const uint8_t* data, size_t size)
{
    SealNoise noise;
    for (size_t i = 0; i < size && i < 10; ++i)
    {
        if (i == 0)
            noise.HeaderBits = data[i];
        else if (i < 8)
            noise.Padding[i - 1] = data[i];
        else
            noise.Salt[i - 8] = data[i];
    }
    std::vector<uint8_t> stream;
    FUZZ_CHECK(EncryptManifestData(data, static_cast<int32_t>(size), ManifestKey, noise, stream));
    FUZZ_CHECK(stream.size() % 8 == 0 && stream.size() >= 16);
    const Outcome outcome = DecryptEveryWay(stream.data(), static_cast<int32_t>(stream.size()));
    FUZZ_CHECK(outcome.Result == 1);
    FUZZ_CHECK(outcome.OutputLength == static_cast<int32_t>(size));
    FUZZ_CHECK(std::equal(data, data + size, outcome.Output.begin()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A null anywhere fails at once and touches nothing.
    int32_t length = 16;
    uint8_t output[16];
    FUZZ_CHECK(DecryptManifestData(nullptr, 16, ManifestKey, output, length) == 0 && length == 16);

    DecryptEveryWay(data, static_cast<int32_t>(size));
    CheckPlainStream(data, size);
    CheckSealedBody(data, size);
    return 0;
}
