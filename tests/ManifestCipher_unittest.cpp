// The manifest cipher against known-answer vectors made by an independent implementation, round trips
// through the sealing tool's encryption, and the failures of the stream format.
#include "manifest/ManifestCipher.h"
#include "manifest/ManifestEncrypt.h"
#include "manifest/ManifestKey.h"
#include "manifest/ManifestWriter.h"
#include "tools/seal/HexText.h"

#include "ManifestVectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RevuvIrez;

namespace
{

using namespace ManifestVectors;

// A deterministic spread of noise values for round trips.
SealNoise NoiseFor(unsigned seed)
{
    SealNoise noise;
    unsigned state = seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    noise.HeaderBits = next();
    for (uint8_t& b : noise.Padding)
        b = next();
    for (uint8_t& b : noise.Salt)
        b = next();
    return noise;
}

Bytes BodyOf(size_t length, unsigned seed)
{
    Bytes body(length);
    for (size_t i = 0; i < length; ++i)
        body[i] = static_cast<uint8_t>((i * 131 + seed * 7 + 3) & 0xFF);
    return body;
}

// Encrypts a plain stream laid out by hand (its header byte decides the padding length).
Bytes EncryptPlain(Bytes plain, const Bytes& key)
{
    EncryptManifestStream(plain.data(), plain.size(), key.data());
    return plain;
}

// Decrypts into a buffer of the given capacity, pre-filled with 0xEE to show what was written.
struct Decrypted
{
    int Result = 0;
    int32_t Length = 0;
    Bytes Output;
};

Decrypted Decrypt(const Bytes& stream, const Bytes& key, int32_t capacity)
{
    Decrypted d;
    d.Output.assign(static_cast<size_t>(capacity) + 1, 0xEE); // one spare byte must never be touched
    d.Length = capacity;
    d.Result = DecryptManifestData(stream.data(), static_cast<int32_t>(stream.size()), key.data(),
                                   d.Output.data(), d.Length);
    return d;
}

TEST(ManifestCipher, DecryptBlockMatchesTheKnownAnswers)
{
    const struct
    {
        const char* Cipher;
        const char* Plain;
    } vectors[] = {
        {"a0eac5a027f8ff13", "0000000000000000"},
        {"29f40451c4a62500", "0123456789abcdef"},
        {"07dc448d2d69bc5e", "ffffffffffffffff"},
    };
    for (const auto& v : vectors)
    {
        SCOPED_TRACE(v.Cipher);
        const Bytes cipher = FromHex(v.Cipher);
        Bytes output(8, 0);
        DecryptBlock(cipher.data(), VectorKey.data(), output.data());
        EXPECT_EQ(FromHex(v.Plain), output);

        Bytes inPlace = cipher; // output sharing the input's storage
        DecryptBlock(inPlace.data(), VectorKey.data(), inPlace.data());
        EXPECT_EQ(FromHex(v.Plain), inPlace);

        Bytes encrypted(8, 0);
        EncryptBlock(output.data(), VectorKey.data(), encrypted.data());
        EXPECT_EQ(cipher, encrypted);
    }
}

TEST(ManifestCipher, WholeFileVectorDecryptsToItsBodyAndSealsBackExactly)
{
    const Bytes file = FromHex(VectorFileHex);
    const Bytes body = FromHex(VectorBodyHex);
    ASSERT_EQ(152u, file.size());
    ASSERT_EQ(138u, body.size());

    const Decrypted d = Decrypt(file, VectorKey, 152);
    ASSERT_EQ(1, d.Result);
    ASSERT_EQ(138, d.Length);
    EXPECT_EQ(body, Bytes(d.Output.begin(), d.Output.begin() + 138));
    EXPECT_EQ(0xEE, d.Output[138]);

    // The vector's plain stream: header 0xac (P = 4, junk in bits 3-7), padding a1-a4, salt 5a 5b.
    SealNoise noise;
    noise.HeaderBits = 0xac;
    const uint8_t padding[4] = {0xa1, 0xa2, 0xa3, 0xa4};
    std::copy(padding, padding + 4, noise.Padding);
    noise.Salt[0] = 0x5a;
    noise.Salt[1] = 0x5b;
    Bytes sealed;
    ASSERT_TRUE(EncryptManifestData(body.data(), 138, VectorKey.data(), noise, sealed));
    EXPECT_EQ(file, sealed);

    // Under another key the same file does not decrypt.
    EXPECT_EQ(0, Decrypt(file, FromHex("5276497a5365616c32345c930ea741d9"), 152).Result);
}

TEST(ManifestCipher, RoundTripsEveryBodyLengthAndPaddingThroughTheSealer)
{
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 40; ++length)
        lengths.push_back(length);
    for (size_t length : {255u, 256u, 1000u, 4093u, 65537u})
        lengths.push_back(length);
    // One row: its ASSERTs end only this row.
    const auto roundTrip = [](size_t length, unsigned seed) {
        const Bytes body = BodyOf(length, seed);
        const SealNoise noise = NoiseFor(seed + static_cast<unsigned>(length));
        Bytes stream;
        ASSERT_TRUE(
            EncryptManifestData(body.data(), static_cast<int32_t>(length), VectorKey.data(), noise, stream));
        ASSERT_EQ(0u, stream.size() % 8);
        ASSERT_GE(stream.size(), 16u);
        EXPECT_EQ(length + 10 + static_cast<size_t>(SealPaddingLength(static_cast<int32_t>(length))),
                  stream.size());

        const Decrypted d = Decrypt(stream, VectorKey, static_cast<int32_t>(length));
        ASSERT_EQ(1, d.Result);
        ASSERT_EQ(static_cast<int32_t>(length), d.Length);
        EXPECT_EQ(body, Bytes(d.Output.begin(), d.Output.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_EQ(0xEE, d.Output[length]);

        // In place, as the loader decrypts: the body replaces the stream's first bytes.
        Bytes inPlace = stream;
        int32_t inPlaceLength = static_cast<int32_t>(inPlace.size());
        ASSERT_EQ(1, DecryptManifestData(inPlace.data(), static_cast<int32_t>(inPlace.size()),
                                         VectorKey.data(), inPlace.data(), inPlaceLength));
        ASSERT_EQ(static_cast<int32_t>(length), inPlaceLength);
        EXPECT_EQ(body, Bytes(inPlace.begin(), inPlace.begin() + static_cast<ptrdiff_t>(length)));
    };
    for (size_t length : lengths)
    {
        for (unsigned seed = 0; seed < 4; ++seed)
        {
            SCOPED_TRACE("length " + std::to_string(length) + " seed " + std::to_string(seed));
            roundTrip(length, seed);
        }
    }
}

TEST(ManifestCipher, JunkInHeaderBitsPaddingAndSaltLeavesTheBodyUnchanged)
{
    const Bytes body = BodyOf(3, 9); // P = 3: three padding bytes to vary
    Bytes first;
    // One row: its ASSERTs end only this row.
    const auto withJunk = [&](unsigned seed) {
        SealNoise noise = NoiseFor(seed * 977);
        noise.HeaderBits = static_cast<uint8_t>(seed << 3); // every value of bits 3-7 in turn (and more)
        Bytes stream;
        ASSERT_TRUE(EncryptManifestData(body.data(), 3, VectorKey.data(), noise, stream));
        if (seed == 0)
            first = stream;
        else
            EXPECT_NE(first, stream) << "the noise must change the stream";
        const Decrypted d = Decrypt(stream, VectorKey, 16);
        ASSERT_EQ(1, d.Result);
        ASSERT_EQ(3, d.Length);
        EXPECT_EQ(body, Bytes(d.Output.begin(), d.Output.begin() + 3));
    };
    for (unsigned seed = 0; seed < 16; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        withJunk(seed);
    }
}

TEST(ManifestCipher, SixteenByteStreamsAtTheEdgesOfThePaddingLength)
{
    // P = 6: header, six padding bytes, salt, no body, seven zeros.
    Bytes plain = {0xF6, 1, 2, 3, 4, 5, 6, 0x5a, 0x5b, 0, 0, 0, 0, 0, 0, 0};
    Decrypted d = Decrypt(EncryptPlain(plain, VectorKey), VectorKey, 0);
    EXPECT_EQ(1, d.Result);
    EXPECT_EQ(0, d.Length);
    EXPECT_EQ(0xEE, d.Output[0]);

    // P = 7 would need a body of -1 bytes.
    plain[0] = 0x07;
    d = Decrypt(EncryptPlain(plain, VectorKey), VectorKey, 100);
    EXPECT_EQ(0, d.Result);
    EXPECT_EQ(100, d.Length) << "a failure before the header test keeps the capacity";
    EXPECT_EQ(Bytes(101, 0xEE), d.Output);
}

TEST(ManifestCipher, LengthsThatAreNotWholeStreamsFailAtOnce)
{
    const Bytes file = FromHex(VectorFileHex);
    for (size_t length : {0u, 8u, 15u, 17u, 151u})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        const Bytes stream(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
        Bytes output(200, 0xEE);
        int32_t outputLength = 200;
        const uint8_t* input = length == 0 ? file.data() : stream.data();
        EXPECT_EQ(0, DecryptManifestData(input, static_cast<int32_t>(length), VectorKey.data(), output.data(),
                                         outputLength));
        EXPECT_EQ(200, outputLength);
        EXPECT_EQ(Bytes(200, 0xEE), output);
    }
    int32_t outputLength = 200;
    Bytes output(200);
    EXPECT_EQ(0, DecryptManifestData(nullptr, 152, VectorKey.data(), output.data(), outputLength));
    EXPECT_EQ(0, DecryptManifestData(file.data(), 152, nullptr, output.data(), outputLength));
    EXPECT_EQ(0, DecryptManifestData(file.data(), 152, VectorKey.data(), nullptr, outputLength));
    EXPECT_EQ(200, outputLength);
}

TEST(ManifestCipher, CapacityMustHoldTheWholeBody)
{
    const Bytes file = FromHex(VectorFileHex);
    Decrypted d = Decrypt(file, VectorKey, 137);
    EXPECT_EQ(0, d.Result);
    EXPECT_EQ(137, d.Length);
    EXPECT_EQ(Bytes(138, 0xEE), d.Output) << "nothing may be written";

    d = Decrypt(file, VectorKey, 138);
    EXPECT_EQ(1, d.Result);
    EXPECT_EQ(138, d.Length);

    d = Decrypt(file, VectorKey, -1);
    EXPECT_EQ(0, d.Result);
    EXPECT_EQ(-1, d.Length);
}

TEST(ManifestCipher, ANonZeroTrailingByteFailsAfterTheBodyIsWritten)
{
    const Bytes body = BodyOf(13, 1); // P = 1: 1 + 1 + 2 + 13 + 7 = 24 bytes
    for (size_t trailer = 0; trailer < 7; ++trailer)
    {
        SCOPED_TRACE("trailing byte " + std::to_string(trailer));
        Bytes plain = {0x01, 0x99, 0x5a, 0x5b};
        plain.insert(plain.end(), body.begin(), body.end());
        plain.resize(24, 0);
        plain[17 + trailer] = 0x01;
        const Decrypted d = Decrypt(EncryptPlain(plain, VectorKey), VectorKey, 13);
        EXPECT_EQ(0, d.Result);
        EXPECT_EQ(13, d.Length) << "the body length stays set";
        EXPECT_EQ(body, Bytes(d.Output.begin(), d.Output.begin() + 13)) << "the body is written whole";
    }
}

TEST(ManifestKey, HoldsTheConfiguredSettingAndAZeroByteBehindIt)
{
    uint8_t expected[16] = {};
    ASSERT_EQ(1, ParseHexKey(REVUVIREZ_TEST_MANIFEST_KEY, expected));
    ASSERT_NE(nullptr, ManifestKey);
    EXPECT_EQ(Bytes(expected, expected + 16), Bytes(ManifestKey, ManifestKey + 16));
    EXPECT_EQ(0, ManifestKey[16]);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_GE(ManifestKey[i], 0x20) << "key text byte " << i;
        EXPECT_LE(ManifestKey[i], 0x7e) << "key text byte " << i;
    }
    EXPECT_EQ(ManifestKey, BuildManifestKey()) << "one process-wide buffer";
}

} // namespace
