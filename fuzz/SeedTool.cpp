// Helps keep the seeds real: "check FILE..." tells whether each sealed manifest still decrypts under the
// key this build uses (seeds sealed under another key only exercise the failure paths), and
// "body SEALED OUT" writes the decrypted body of a sealed manifest, the seed of the body reader, and
// "code-end DLL" prints where the raw data of the file's code section ends, so that a seed cut there
// still analyses.
#include "manifest/ManifestCipher.h"
#include "manifest/ManifestKey.h"
#include "manifest/PEImage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace RevuvIrez;

namespace
{
std::vector<uint8_t> ReadAll(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool Decrypt(const char* path, std::vector<uint8_t>& body)
{
    const std::vector<uint8_t> stream = ReadAll(path);
    body.assign(stream.size(), 0);
    int32_t length = static_cast<int32_t>(body.size());
    if (DecryptManifestData(stream.data(), static_cast<int32_t>(stream.size()), ManifestKey, body.data(),
                            length) != 1)
        return false;
    body.resize(static_cast<size_t>(length));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "check") == 0)
    {
        int failed = 0;
        for (int i = 2; i < argc; ++i)
        {
            std::vector<uint8_t> body;
            if (!Decrypt(argv[i], body))
            {
                std::fprintf(stderr, "%s does not decrypt under this build's manifest key\n", argv[i]);
                failed = 1;
            }
        }
        return failed;
    }
    if (argc == 4 && std::strcmp(argv[1], "body") == 0)
    {
        std::vector<uint8_t> body;
        if (!Decrypt(argv[2], body))
        {
            std::fprintf(stderr, "%s does not decrypt under this build's manifest key\n", argv[2]);
            return 1;
        }
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return out.good() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "code-end") == 0)
    {
        const std::vector<uint8_t> image = ReadAll(argv[2]);
        const PEImageLayout layout = AnalyzePEImage(image.data(), image.size());
        if (!layout.Valid || !layout.HasCodeSection)
        {
            std::fprintf(stderr, "%s has no code section that analyses\n", argv[2]);
            return 1;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(layout.CodeOffset) + layout.CodeLength);
        return 0;
    }
    std::fprintf(stderr, "usage: seed_tool check SEALED...\n       seed_tool body SEALED OUT\n"
                         "       seed_tool code-end DLL\n");
    return 2;
}
