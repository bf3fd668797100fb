/*
 * Converts between UTF-8 and UTF-16, and measures, cuts and repairs UTF-8 text. UTF-8 is read
 * through decodeOne, which moves at least one byte on each call, so the loops over it end. A
 * malformed sequence costs one byte and yields U+FFFD, one UTF-16 unit, so utf16Length and the
 * cuts agree with what toUtf16 produces. Output in UTF-8 is either copied from the source bytes or
 * encoded by appendUtf8.
 */
#include "platform/codec/Utf16.h"

namespace pv {

namespace {

// Decodes one code point at `pos`, advancing it; U+FFFD for a bad byte.
char32_t decodeOne(std::string_view s, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra;
    // min is the smallest value that needs this many bytes; anything lower is an overlong form.
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        // Stray continuation bytes and 0xF8 to 0xFF end up here.
        ++pos;
        return 0xFFFD;
    }
    // pos + extra is the index of the last byte needed; at or past the size, the sequence is cut
    // short.
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char d = byte(pos + i);
        if ((d & 0xC0) != 0x80) {
            // Only the lead byte is given up, so the byte that broke the sequence is read again:
            // E2 41 42 gives U+FFFD, "A", "B".
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (C0 80), values above U+10FFFF and encoded surrogates (ED A0 80).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

} // namespace

char32_t nextCodePoint(std::string_view utf8, std::size_t& pos) { return decodeOne(utf8, pos); }

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, as a code point never has more units than UTF-8 bytes.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = decodeOne(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // A high surrogate counts only with a low one right behind it; otherwise, also at the end
        // of the text, it is replaced below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t n = 0, pos = 0;
    while (pos < utf8.size())
        n += unitsOf(decodeOne(utf8, pos));
    return n;
}

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t before = pos;
        const char32_t cp = decodeOne(text, pos);
        // A real U+FFFD in the text takes three bytes (EF BF BD) and is copied; a one-byte step
        // marks a malformed byte.
        if (cp == 0xFFFD && pos - before == 1 && static_cast<unsigned char>(text[before]) >= 0x80)
            appendUtf8(out, 0xFFFD);
        else
            out.append(text.substr(before, pos - before));
    }
    return out;
}

std::string utf16Cut(std::string_view utf8, std::size_t units)
{
    return utf16Substring(utf8, 0, units);
}

std::string utf16Substring(std::string_view utf8, std::size_t start, std::size_t count)
{
    std::string out;
    std::size_t unit = 0, pos = 0;
    // Held at the maximum when start + count would wrap, so a huge count means up to the end.
    std::size_t end = count > static_cast<std::size_t>(-1) - start ? static_cast<std::size_t>(-1) : start + count;
    while (pos < utf8.size() && unit < end) {
        std::size_t before = pos;
        char32_t cp = decodeOne(utf8, pos);
        std::size_t n = unitsOf(cp);
        // Only code points wholly inside the range are copied. With a pair at units 0 and 1, start
        // 1 drops it as begun too early, and end 1 drops it as ending too late.
        if (unit >= start && unit + n <= end) {
            if (cp == 0xFFFD && pos - before == 1 && static_cast<unsigned char>(utf8[before]) >= 0x80)
                appendUtf8(out, 0xFFFD);
            else
                out.append(utf8.substr(before, pos - before));
        }
        // Skipped code points count as well, since start and end are measured from the beginning
        // of the text.
        unit += n;
    }
    return out;
}

} // namespace pv
