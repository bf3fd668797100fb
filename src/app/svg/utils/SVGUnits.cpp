/*
 * Turns attribute text into numbers, colours and unit kinds. parseNum asks isColor first and
 * passes colour text to getColor; other text is reduced to its number characters and parsed.
 * Colours take one of three routes: hexColor, functionalColor by way of stripColorFunction, or the
 * keyword table, with a plain number as the last resort. getColorAndAlpha follows the same routes
 * and also reads the alpha. The only shared state is the keyword table, built on first use.
 */
#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string withoutChar(std::string_view text, char drop) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != drop) out.push_back(c);
    return out;
}

std::string withoutWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!isSpace(c)) out.push_back(c);
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Removes every "rgb(" and "rgba(" in any letter case, and every ")".
std::string stripColorFunction(const std::string& text) {
    // The lower-case copy is as long as the text, so one index serves both: matching uses the
    // copy, and the output keeps the original letters.
    std::string low = lower(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (low.compare(i, 5, "rgba(") == 0) {
            i += 5;
        } else if (low.compare(i, 4, "rgb(") == 0) {
            i += 4;
        } else if (text[i] == ')') {
            ++i;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Empty parts are kept so that positions still name channels: "1,,3" gives "1", "" and "3". Empty
// text gives one empty part.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Leading decimal integer of a text (a fraction is cut off); NaN without digits.
double wholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Adding up in a double means a very long run of digits grows large instead of overflowing
        // an integer; channel then clamps it.
        value = value * 10 + (text[i++] - '0');
        any = true;
    }
    if (!any) return kNaN;
    return negative ? -value : value;
}

// One channel of a functional colour, as a whole number 0..255. Values
// outside that range are clamped rather than left to spill into the
// neighbouring channels.
uint32_t channel(const std::string& part) {
    double v;
    if (part.find('%') != std::string::npos) {
        v = wholeNumber(withoutChar(part, '%'));
        // The percentage is already whole here and the result is cut, not rounded: "50%" gives
        // 127.5 and then 127.
        v = std::trunc(v * 255.0 / 100.0);
    } else {
        v = wholeNumber(part);
    }
    // A part without digits counts as 0. This must come before the clamp, which would let NaN
    // through to the integer conversion.
    if (v != v) v = 0;
    return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0));
}

// Channels that are missing stay 0, so "255,0" is pure red. A fourth part is ignored here;
// getColorAndAlpha reads it itself.
double functionalColor(const std::string& stripped) {
    std::vector<std::string> parts = splitCommas(stripped);
    uint32_t rgb[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) rgb[i] = channel(parts[i]);
    return SVGUnits::rgbToNumber(rgb[0], rgb[1], rgb[2]);
}

// Expects '#' at index 0 and skips it. The short form doubles each digit: "#f80" becomes
// "#ff8800", which is 16746496. Reading stops at the first character that is not a hex digit, and
// with no digit at all the answer is NaN.
double hexColor(std::string text) {
    if (text.size() == 4) text = {'#', text[1], text[1], text[2], text[2], text[3], text[3]};
    double value = 0;
    bool any = false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * 16 + digit;
        any = true;
    }
    return any ? value : kNaN;
}

} // namespace

const std::unordered_map<std::string, uint32_t>& SVGUnits::colors() {
    // Built once, on the first call, from the entries that the include splices into the braces.
    // The returned reference stays valid afterwards.
    static const std::unordered_map<std::string, uint32_t> table = {
#include "app/svg/utils/SVGColorTable.inc"
    };
    return table;
}

double SVGUnits::parseNum(const std::optional<std::string>& value) {
    if (!value) return 0;
    return parseNum(std::string_view(*value));
}

// Colour text must be caught first, since the filter below would keep only stray characters of it.
// The filter drops units and blanks, so "12px" reads as 12, and text with no number characters at
// all gives 0.
double SVGUnits::parseNum(std::string_view text) {
    if (isColor(text)) return getColor(std::string(text));
    std::string rest;
    rest.reserve(text.size());
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E') rest.push_back(c);
    if (rest.empty()) return 0;
    // "12em" leaves "12e": read as the number before the lone letter.
    if (rest.size() > 1 && (rest.back() == 'e' || rest.back() == 'E')) rest.pop_back();
    return pv::parseNumber(rest);
}

// The base counts only when there is a percent sign: "25%" of base 200 is 50, while "25" stays 25.
double SVGUnits::parseNumPct(const std::optional<std::string>& value, double base) {
    if (value && value->find('%') != std::string::npos)
        return parseNum(std::string_view(withoutChar(*value, '%'))) * base / 100.0;
    return parseNum(value);
}

// For '#' and "rgb" only the form is judged, so getColor can still answer NaN, as it does for a
// lone "#".
bool SVGUnits::isColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') return true;
    if (text.find("rgb") != std::string_view::npos) return true;
    // Every keyword is lower-case letters: numbers never reach the table.
    if (text.empty() || text.front() < 'a' || text.front() > 'z') return false;
    return colors().count(std::string(text)) != 0;
}

// Missing text gives 0, which is black. The alpha of an "rgba" colour is dropped; callers that
// need it use getColorAndAlpha.
double SVGUnits::getColor(const std::optional<std::string>& textIn) {
    if (!textIn) return 0;
    std::string text = withoutChar(*textIn, ' ');
    if (!text.empty() && text.front() == '#') return hexColor(text);
    if (text.find("rgb") != std::string::npos || text.find("RGB") != std::string::npos)
        return functionalColor(stripColorFunction(withoutWhiteSpace(text)));
    auto it = colors().find(text);
    if (it != colors().end()) return it->second;
    return pv::parseNumber(text);
}

// Missing text gives alpha 0, fully transparent, while hex colours, keywords and plain numbers
// come back opaque.
std::pair<double, double> SVGUnits::getColorAndAlpha(const std::optional<std::string>& textIn) {
    if (!textIn) return {0.0, 0.0};
    std::string text = withoutWhiteSpace(*textIn);
    if (!text.empty() && text.front() == '#') return {hexColor(text), 1.0};
    // Must be tested before "rgb", which every "rgba" text also contains; the other way round the
    // alpha would be lost. "rgba(255,0,0,50%)" gives 16711680 and 0.5.
    if (text.find("rgba") != std::string::npos) {
        std::string stripped = stripColorFunction(text);
        std::vector<std::string> parts = splitCommas(stripped);
        double alpha = 1.0;
        if (parts.size() > 3) {
            const std::string& a = parts[3];
            double v = a.find('%') != std::string::npos ? pv::parseFloatPrefix(withoutChar(a, '%')) / 100.0
                                                        : pv::parseFloatPrefix(a);
            // An alpha that does not read leaves the colour opaque.
            alpha = v == v ? v : 1.0;
        }
        return {functionalColor(stripped), alpha};
    }
    if (text.find("rgb") != std::string::npos) return {functionalColor(stripColorFunction(text)), 1.0};
    auto it = colors().find(text);
    if (it != colors().end()) return {static_cast<double>(it->second), 1.0};
    return {pv::parseNumber(text), 1.0};
}

// A unit suffix decides by itself, in lower case only, and what stands before it is not looked at.
// Trailing blanks are cut first because the suffix must be the last two characters.
int SVGUnits::getType(const std::optional<std::string>& value) {
    if (!value || value->empty()) return UNKNOWN;
    std::string_view t(*value);
    std::size_t end = t.size();
    while (end > 0 && isSpace(t[end - 1])) --end;
    std::string_view body = t.substr(0, end);
    static const std::pair<const char*, int> suffixes[] = {{"em", EM}, {"ex", EX}, {"px", PX}, {"pt", PT},
                                                           {"pc", PC}, {"cm", CM}, {"mm", MM}, {"in", IN}};
    for (const auto& [suffix, kind] : suffixes)
        if (body.size() >= 2 && body.substr(body.size() - 2) == suffix) return kind;
    std::size_t start = 0;
    while (start < body.size() && isSpace(body[start])) ++start;
    body = body.substr(start);
    auto allDigits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (allDigits(body)) return USER;
    if (body.size() > 1 && body.back() == '%' && allDigits(body.substr(0, body.size() - 1))) return PERCENT;
    return UNKNOWN;
}

// A point is 1/72 inch, so 12 points at 96 dots per inch are 16 pixels.
double SVGUnits::pointsToPixels(double points, double dotsPerInch) { return points * dotsPerInch / 72.0; }

// Blank text comes back as an empty string, so callers can still tell it from a missing value.
std::optional<std::string> SVGUnits::trim(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t a = 0, b = text->size();
    while (a < b && isSpace((*text)[a])) ++a;
    while (b > a && isSpace((*text)[b - 1])) --b;
    return text->substr(a, b - a);
}

// Each channel must be 0..255, or its high bits run into the next one; channel() ensures this for
// functional colours.
uint32_t SVGUnits::rgbToNumber(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 16) | (green << 8) | blue;
}
