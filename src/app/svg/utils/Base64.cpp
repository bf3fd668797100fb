/*
 * Converts bytes to Base64 text and back with a small bit accumulator instead of fixed groups of
 * three bytes and four characters. Both directions shift new bits in at the low end of a 32-bit
 * word and take finished units off the top. The decoder's lookup table is built from the encoder's
 * alphabet, so the two cannot disagree.
 */
#include "app/svg/utils/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<int8_t, 256>& reverseTable() {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

} // namespace

std::string Base64::encode(const std::vector<uint8_t>& bytes) { return encode(bytes.data(), bytes.size()); }

std::string Base64::encode(const uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size / 3 * 4 + size / 64 + 4);
    // Characters go out as soon as their bits are complete, so a line feed
    // after the 64th byte can fall inside a group of four.
    uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | data[i];
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
        // Drops the bits already written and keeps the 0, 2 or 4 that wait for the next byte.
        bits &= (1u << count) - 1;
        if ((i + 1) % 64 == 0) out.push_back('\n');
    }
    // Fills the leftover bits with zeros to a full character: the single byte 77 leaves 01 after
    // "T", which becomes 16, "Q", and the result is "TQ==".
    if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    const std::size_t rest = size % 3;
    if (rest == 1) out += "==";
    else if (rest == 2) out += "=";
    return out;
}

std::vector<uint8_t> Base64::decode(std::string_view text) {
    const auto& table = reverseTable();
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4 + 1);
    uint32_t bits = 0;
    int count = 0;
    bool unfinished = false; // bits wait for the next character
    for (char ch : text) {
        if (ch == '=') {
            // With padding, the last byte pushed holds just filler bits: in "TQ==" the "Q"
            // completes 77 and pushes a partial 0, which is dropped here.
            if (!out.empty()) out.pop_back();
            return out;
        }
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            const uint8_t byte = static_cast<uint8_t>((bits >> count) & 0xFF);
            // A partial byte was already pushed for these bits, so the completed one replaces it.
            if (unfinished) out.back() = byte;
            else out.push_back(byte);
            unfinished = false;
        }
        bits &= (1u << count) - 1;
        if (count > 0) {
            // The next byte, as far as its bits are known, at its top.
            const uint8_t partial = static_cast<uint8_t>((bits << (8 - count)) & 0xFF);
            if (unfinished) out.back() = partial;
            else out.push_back(partial);
            unfinished = true;
        }
    }
    return out;
}
