/*
 * Cuts path data into tokens in one pass from left to right, without checking that commands and
 * numbers fit together. A number ends where the next one can begin, so separators between numbers
 * are optional. Blank input gives one empty token rather than an empty list.
 */
#include "app/svg/utils/PathParser.h"

#include "platform/codec/NumberText.h"

#include <limits>

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
} // namespace

std::vector<PathParser::Token> PathParser::parseSVGPath(std::string_view d) {
    std::vector<Token> tokens;
    std::size_t a = 0, b = d.size();
    while (a < b && isBlank(d[a])) ++a;
    while (b > a && isBlank(d[b - 1])) --b;
    d = d.substr(a, b - a);
    if (d.empty()) {
        // A default token has no text and is not numeric, so it answers false to both isNumber and
        // isCommand.
        tokens.push_back(Token{});
        return tokens;
    }
    std::size_t i = 0;
    while (i < d.size()) {
        char c = d[i];
        if (isDigit(c) || c == '-' || c == '+' || c == '.') {
            std::size_t start = i;
            bool point = c == '.';
            ++i;
            while (i < d.size()) {
                if (isDigit(d[i])) {
                    ++i;
                } else if (d[i] == '.' && !point) {
                    // Only the first point belongs to a number: "1.5.5" gives 1.5 and .5. A sign
                    // also ends it, so "10-5" gives 10 and -5.
                    point = true;
                    ++i;
                } else {
                    break;
                }
            }
            // The exponent takes its own sign here; otherwise the minus in "1e-3" would start a
            // second number.
            if (i < d.size() && (d[i] == 'e' || d[i] == 'E')) {
                ++i;
                if (i < d.size() && (d[i] == '+' || d[i] == '-')) ++i;
                while (i < d.size() && isDigit(d[i])) ++i;
            }
            Token t;
            t.text = std::string(d.substr(start, i - start));
            t.numeric = true;
            std::size_t used = 0;
            t.value = pv::parseFloatPrefix(t.text, &used);
            // A sign or point alone is no number.
            if (used == 0) t.value = std::numeric_limits<double>::quiet_NaN();
            tokens.push_back(std::move(t));
        } else if (c == ',' || c == ' ' || c == '\n' || c == '\r') {
            ++i;
        } else if (c >= 65 && c <= 122) {
            Token t;
            t.text = std::string(1, c);
            tokens.push_back(std::move(t));
            ++i;
        } else {
            ++i;
        }
    }
    return tokens;
}
