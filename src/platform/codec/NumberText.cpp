/*
 * Turns doubles into text and text into doubles by the ECMAScript rules, independent of the locale
 * for the digits it reads and lays out. numberToString gets the shortest digits from to_chars and
 * places the point itself, while numberToFixed rounds an exact decimal expansion by hand. On the
 * way in, parseNumber and parseFloatPrefix share whiteSpaceAt, scanDecimal and decimalValue: the
 * scan fixes how long the literal is, and only then is it converted. parseNumber demands that the
 * literal fill the trimmed text; parseFloatPrefix accepts whatever follows it.
 */
#include "platform/codec/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pv {

std::string numberToFixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 100);
    if (!std::isfinite(value) || std::fabs(value) >= 1e21) return numberToString(value);
    // False for -0, which therefore prints without a sign, but a small negative keeps it: -0.001
    // with two decimals gives "-0.00".
    bool negative = value < 0;
    // glibc prints the exact binary value when asked for enough digits (a
    // double has at most 1074 below the point), so the first dropped digit
    // alone decides the rounding, ties included.
    char buf[1200 + 32];
    // The magnitude is below 1e21, so at most 21 whole digits, the point, 1100 decimals and the
    // terminator fit the buffer.
    std::snprintf(buf, sizeof buf, "%.*f", 1100, std::fabs(value));
    std::string digits(buf);
    std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string frac = digits.substr(point + 1);
    // For 2.25 with one decimal, frac starts "25" and frac[1] is '5', so "22" becomes "23" and
    // prints as "2.3".
    bool roundUp = frac[decimals] >= '5';
    std::string kept = whole + frac.substr(0, decimals);
    if (roundUp) {
        // Carries through trailing nines. 9.96 with one decimal keeps "99", which turns to "00"
        // and gains a leading 1: "100", printed as "10.0".
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) ++kept[i];
        else kept.insert(kept.begin(), '1');
    }
    // Measured after the carry, which may have made the whole part one digit longer.
    std::size_t wholeLen = kept.size() - decimals;
    std::string out = negative ? "-" : "";
    out += kept.substr(0, wholeLen);
    if (decimals > 0) out += "." + kept.substr(wholeLen);
    return out;
}

std::string numberToString(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0)
        return "0";
    // Whole numbers below 2^53 (ids, colours, counts: most stored numbers)
    // are their plain decimal digits; no shortest-digit search needed.
    if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        // Sixteen digits and a sign are the most that can occur here, and the cast to long long is
        // exact.
        char whole[24];
        auto r = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(value));
        return std::string(whole, r.ptr);
    }

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+21".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    char digitBuf[32];
    std::size_t k0 = 0;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digitBuf[k0++] = c;
    std::string_view digits(digitBuf, k0);
    int exp10 = 0;
    std::string_view expText = sci.substr(e + 1);
    // from_chars does not accept a leading plus and would leave exp10 at 0.
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp10);

    const int k = static_cast<int>(digits.size());
    // n counts the digits before the point, and may be zero or negative for small fractions.
    const int n = exp10 + 1; // position of the decimal point after the first digit
    // All digits are before the point, padded with zeros: 1.5e20 has digits "15" and n = 21, so 19
    // zeros follow. 1.5e21 has n = 22 and takes the exponent form.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // 12.5 has digits "125" and n = 2: "12", the point, "5".
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00012 has digits "12" and n = -3, so three zeros go between "0." and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // 1e-7 has n = -6, just outside the range above, and a single digit gets no point: "1e-7".
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += (n - 1 < 0) ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

namespace {

// Length in bytes of an ECMAScript white space or line terminator at `pos`,
// 0 when there is none. Text is UTF-8.
std::size_t whiteSpaceAt(std::string_view s, std::size_t pos)
{
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
        return 1;
    if (c == 0xC2 && pos + 1 < s.size() && static_cast<unsigned char>(s[pos + 1]) == 0xA0)
        return 2; // U+00A0
    // The three-byte spaces tested below begin with one of these four bytes, so other lead bytes
    // need no decoding.
    if ((c == 0xE1 || c == 0xE2 || c == 0xE3 || c == 0xEF) && pos + 2 < s.size()) {
        unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[pos + 1]) & 0x3Fu) << 6)
                      | (static_cast<unsigned char>(s[pos + 2]) & 0x3Fu);
        if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029
            || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF)
            return 3;
    }
    return 0;
}

std::string_view trim(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t w = whiteSpaceAt(s, b);
        if (!w)
            break;
        b += w;
    }
    s.remove_prefix(b);
    // Trailing: scan forward and remember where the last non-space ended.
    std::size_t end = 0, pos = 0;
    while (pos < s.size()) {
        std::size_t w = whiteSpaceAt(s, pos);
        if (w) {
            pos += w;
        } else {
            // Moving by single bytes through a multi-byte character is enough: continuation bytes
            // (0x80 to 0xBF) match no case in whiteSpaceAt.
            ++pos;
            end = pos;
        }
    }
    return s.substr(0, end);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Longest decimal literal (with optional sign, or signed "Infinity")
// starting at 0; returns its length, 0 when there is none.
std::size_t scanDecimal(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (s.substr(i, 8) == "Infinity")
        return i + 8;
    std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    bool haveDigits = i > intStart;
    if (i < s.size() && s[i] == '.') {
        std::size_t fracStart = i + 1, j = fracStart;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        // Digits on one side of the point suffice: "5." and ".5" are literals, "." alone is not.
        if (haveDigits || j > fracStart) {
            haveDigits = true;
            i = j;
        }
    }
    if (!haveDigits)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t expStart = j;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        // An exponent counts only if it has digits. In "1e+" the literal ends after "1", so
        // parseFloatPrefix gives 1 and parseNumber gives NaN.
        if (j > expStart)
            i = j;
    }
    return i;
}

// Value of a literal accepted by scanDecimal.
double decimalValue(std::string_view lit)
{
    bool negative = false;
    // from_chars rejects a leading plus, so either sign is taken off here and applied at the end.
    if (!lit.empty() && (lit[0] == '+' || lit[0] == '-')) {
        negative = lit[0] == '-';
        lit.remove_prefix(1);
    }
    double v;
    if (lit == "Infinity") {
        v = std::numeric_limits<double>::infinity();
    } else {
        auto res = std::from_chars(lit.data(), lit.data() + lit.size(), v, std::chars_format::general);
        // from_chars leaves v unset in this case, so infinity or zero has to be chosen here.
        if (res.ec == std::errc::result_out_of_range) {
            // Decide between overflow and underflow from the decimal
            // exponent of the first significant digit.
            long pointPos = 0, firstSig = -1, idx = 0;
            std::size_t i = 0;
            bool seenPoint = false;
            // Digits are numbered without the point. "1e400" has pointPos 1, firstSig 0 and exp
            // 400, sum 401, hence infinity; "0.001e-400" has 1, 3 and -400, sum -402, hence 0.
            for (; i < lit.size() && lit[i] != 'e' && lit[i] != 'E'; ++i) {
                if (lit[i] == '.') {
                    seenPoint = true;
                    continue;
                }
                if (firstSig < 0 && lit[i] != '0')
                    firstSig = idx;
                ++idx;
                if (!seenPoint)
                    ++pointPos;
            }
            long exp = 0;
            if (i < lit.size())
                exp = std::strtol(std::string(lit.substr(i + 1)).c_str(), nullptr, 10);
            // strtol saturates on absurd exponents; keep the sum below from overflowing.
            exp = std::clamp(exp, -1000000000L, 1000000000L);
            v = (firstSig >= 0 && exp + pointPos - firstSig > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (res.ec != std::errc()) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }
    // Negating last also gives "-0" its negative zero.
    return negative ? -v : v;
}

} // namespace

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

double parseNumber(std::string_view text)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string_view s = trim(text);
    if (s.empty())
        return 0.0;
    // A bare "0x" falls through to scanDecimal, which reads just the "0", so the result is NaN. So
    // does a signed form such as "-0x10".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        double v = 0;
        for (char c : s.substr(2)) {
            int d = hexDigitValue(c);
            if (d < 0)
                return nan;
            // "0xFF" goes 15, then 15 * 16 + 15 = 255. Summing in a double lets long literals grow
            // past 64 bits without wrapping.
            v = v * 16 + d;
        }
        return v;
    }
    std::size_t len = scanDecimal(s);
    // "12px" scans as 2 of 4 bytes and is refused.
    if (len == 0 || len != s.size())
        return nan;
    return decimalValue(s);
}

double parseFloatPrefix(std::string_view text, std::size_t* consumed)
{
    std::size_t b = 0;
    while (b < text.size()) {
        std::size_t w = whiteSpaceAt(text, b);
        if (!w)
            break;
        b += w;
    }
    std::size_t len = scanDecimal(text.substr(b));
    // The count includes the skipped white space: two spaces and "3.5px" give 5.
    if (consumed)
        *consumed = len ? b + len : 0;
    if (len == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return decimalValue(text.substr(b, len));
}

} // namespace pv
