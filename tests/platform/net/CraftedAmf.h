#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline void putU29(std::vector<uint8_t>& out, uint32_t v) {
    if (v < 0x80) {
        out.push_back(uint8_t(v));
    } else if (v < 0x4000) {
        out.insert(out.end(), {uint8_t(v >> 7 | 0x80), uint8_t(v & 0x7F)});
    } else if (v < 0x200000) {
        out.insert(out.end(), {uint8_t(v >> 14 | 0x80), uint8_t((v >> 7) | 0x80), uint8_t(v & 0x7F)});
    } else {
        out.insert(out.end(), {uint8_t(v >> 22 | 0x80), uint8_t((v >> 15) | 0x80), uint8_t((v >> 8) | 0x80), uint8_t(v)});
    }
}

// An AMF3 array of `copies` + 1 objects: the first defines traits with
// `names` sealed members of `nameBytes` each, the rest refer to those
// traits with null members. A few bytes on the wire per object, yet each
// decoded object holds its own copy of every member name.
inline std::vector<uint8_t> traitReuseValue(uint32_t names, uint32_t nameBytes, uint32_t copies) {
    std::vector<uint8_t> out = {0x09};
    putU29(out, (copies + 1) << 1 | 1);
    out.push_back(0x01); // no associative part
    out.push_back(0x0A);
    putU29(out, names << 4 | 0x03); // inline, sealed
    out.push_back(0x01);            // anonymous
    for (uint32_t i = 0; i < names; ++i) {
        putU29(out, nameBytes << 1 | 1);
        std::string name(nameBytes, 'm');
        name.replace(0, std::to_string(i).size(), std::to_string(i));
        out.insert(out.end(), name.begin(), name.end());
    }
    out.insert(out.end(), names, 0x01);
    for (uint32_t c = 0; c < copies; ++c) {
        out.insert(out.end(), {0x0A, 0x01}); // traits reference 0
        out.insert(out.end(), names, 0x01);
    }
    return out;
}

// A remoting reply packet to `response` ("/1") whose body is `value`.
inline std::vector<uint8_t> replyPacket(const std::string& response, const std::vector<uint8_t>& value) {
    std::string target = response + "/onResult";
    std::vector<uint8_t> out = {0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, uint8_t(target.size())};
    out.insert(out.end(), target.begin(), target.end());
    out.insert(out.end(), {0x00, 0x04, 'n', 'u', 'l', 'l', 0xFF, 0xFF, 0xFF, 0xFF, 0x11});
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

} // namespace testing_support
