/*
 * Converts bytes to padded Base64 text and back, three bytes to four characters. Encoding cannot
 * fail for lack of valid input, whereas decoding skips white space and then returns nullopt for
 * anything that is not strictly formed. Empty text decodes to empty bytes, not to nullopt.
 */
#include "platform/codec/Base64.h"

namespace pv {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign also yields -1, so decode() refuses "=" wherever it is not counted as padding.
int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64::encode(ByteView data)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    const std::uint8_t* p = data.data();
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // The bytes 4D 61 6E form 0x4D616E, whose four 6-bit parts 19, 22, 5 and 46 give "TWFu".
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = data.size() - i;
    if (rest) {
        // Missing bytes count as zero bits: a single 4D gives "TQ==".
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(p[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> Base64::decode(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            clean += c;
    // Padding is required, so text with its "=" signs cut off is refused.
    if (clean.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        bool last = i + 4 == clean.size();
        int pad = 0;
        // Only the last group may be padded; an earlier "=" reaches valueOf() and fails.
        if (last) {
            if (clean[i + 3] == '=')
                pad = clean[i + 2] == '=' ? 2 : 1;
        }
        int v[4];
        for (int k = 0; k < 4; ++k) {
            if (k >= 4 - pad) {
                v[k] = 0;
                continue;
            }
            v[k] = valueOf(clean[i + static_cast<std::size_t>(k)]);
            if (v[k] < 0)
                return std::nullopt;
        }
        // "TQ==" gives 0x4D0000 and passes the test below, while "TR==" gives 0x4D1000, with a
        // stray bit beside the padding, and is refused.
        std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6)
                          | std::uint32_t(v[3]);
        // Bits beside the padding must be zero, so that one text decodes
        // from one byte string only.
        if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF)))
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace pv
