// The known-answer vectors of the manifest format, made by an independent implementation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ManifestVectors
{

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// "VectorKey1" then 10 20 30 40 50 60: the vectors' own key, not a deployment's; as the sealing tool's
// --key takes it, and as bytes.
inline const char VectorKeyHex[] = "566563746f724b657931102030405060";
inline const Bytes VectorKey = FromHex(VectorKeyHex);

inline const char VectorBodyHex[] =
    "1200520065007600750076004900720065007a000100000002000000220043006f006d006d006f006e005c0053006300720069"
    "0062006f002e0064006c006c0034120000e58e208bd90a29985b5708aca348da952000420069006e005c00520065006e006400"
    "65007200330044002e0044004c004c00605040009e5f0bb330344d580b9e30d338d6ab6d";
inline const char VectorFileHex[] =
    "69dd19519b9f9d7433cf8a28b6340981ca72dde156c98294c11f2205f76dac40e6d2c6d8e9fff39fcff230ca4cd33124536974"
    "a8396682d9d3d2787575adeece1b344b08747f29c4e3689f9293daafd093db869f7fcdee8e59fa51518d5c582ef3a6812088bc"
    "8efa5972431f87cd64bd59280369fad2d5baf16b26ac7ea0d8cf370be76a5bd79844f8bf1730c4e96c35b5961e3c245b0b4b";

} // namespace ManifestVectors
