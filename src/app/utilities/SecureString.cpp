/*
 * Scrambles text by adding a repeating key to its 16-bit units, and undoes this by subtracting the
 * same key. The string forms go from UTF-8 to units, through encodeUnits() or decodeUnits(), and
 * back to UTF-8. Both directions read the one key shared by the process, so a text comes back only
 * under the key that was set when it was encoded.
 */
#include "app/utilities/SecureString.h"

#include "platform/core/Log.h"

namespace {
constexpr char16_t kMarker = 0x00AC;

std::string& keyStore() {
    static std::string k = SecureString::DEFAULT_KEY;
    return k;
}
} // namespace

const std::string& SecureString::key() { return keyStore(); }

void SecureString::setKey(std::string k) {
    // The key's length is the divisor in the index i % key16.size(), so an empty key would mean a
    // division by zero.
    if (k.empty()) {
        pv::Log::warn("SecureString", "an empty scramble key was refused");
        return;
    }
    keyStore() = std::move(k);
}

std::u16string SecureString::encodeUnits(std::u16string_view text) {
    std::u16string key16 = toUnits(key());
    std::u16string out;
    out.reserve(text.size() + 1);
    out.push_back(kMarker);
    // The sum wraps at 16 bits: 0xFFF0 plus a key unit of 0x0020 gives 0x0010, and the subtraction
    // in decodeUnits() wraps back to 0xFFF0.
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back(char16_t((unsigned(text[i]) + unsigned(key16[i % key16.size()])) & 0xFFFF));
    return out;
}

std::u16string SecureString::decodeUnits(std::u16string_view text) {
    // Text without the marker counts as never scrambled and is returned as it is.
    if (text.empty() || text[0] != kMarker) return std::u16string(text);
    std::u16string key16 = toUnits(key());
    std::u16string out;
    out.reserve(text.size() - 1);
    // The marker takes position 0, so the key index is i - 1 to match the one used when encoding.
    for (std::size_t i = 1; i < text.size(); ++i)
        out.push_back(char16_t((unsigned(text[i]) - unsigned(key16[(i - 1) % key16.size()])) & 0xFFFF));
    return out;
}

std::string SecureString::encode(std::string_view text) { return fromUnits(encodeUnits(toUnits(text))); }

std::string SecureString::decode(std::string_view text) {
    // The test is made on the raw bytes, so unmarked text skips the conversion to units, which
    // would replace malformed UTF-8.
    if (text.substr(0, 2) != MARKER) return std::string(text);
    return fromUnits(decodeUnits(toUnits(text)));
}

std::u16string SecureString::toUnits(std::string_view s) {
    std::u16string out;
    std::size_t i = 0;
    auto cont = [&](std::size_t at) { return at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        uint8_t c = uint8_t(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
            out.push_back(char16_t(((c & 0x1F) << 6) | (uint8_t(s[i + 1]) & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            unsigned cp = ((c & 0x0F) << 12) | ((uint8_t(s[i + 1]) & 0x3F) << 6) | (uint8_t(s[i + 2]) & 0x3F);
            // Values below 0x800 are overlong forms and become U+FFFD. Surrogates pass through,
            // which lets scrambled units survive the trip.
            out.push_back(cp >= 0x800 ? char16_t(cp) : char16_t(0xFFFD));
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            unsigned cp = ((c & 0x07) << 18) | ((uint8_t(s[i + 1]) & 0x3F) << 12) | ((uint8_t(s[i + 2]) & 0x3F) << 6) |
                          (uint8_t(s[i + 3]) & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) {
                out.push_back(0xFFFD);
            } else {
                // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
                // 0xD83D and lower ten bits 0xDE00.
                cp -= 0x10000;
                out.push_back(char16_t(0xD800 + (cp >> 10)));
                out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
            }
            i += 4;
        } else {
            // A byte that starts no valid sequence costs one U+FFFD and one step, so reading
            // resumes at the very next byte.
            out.push_back(0xFFFD);
            i += 1;
        }
    }
    return out;
}

std::string SecureString::fromUnits(std::u16string_view u) {
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        unsigned cp = u[i];
        // Only a high surrogate directly followed by a low one is joined; a lone one falls to the
        // three-byte branch below.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
