#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pv {

// The one way numbers become text in documents, settings and logs: the
// shortest digits that read back as the same double, laid out as the
// ECMAScript Number-to-String rules lay them out ("12", "0.000001", "1e-7",
// "1.5e+21", "NaN", "Infinity", "-Infinity"; -0 prints "0").
std::string numberToString(double value);

// Number.prototype.toFixed: `decimals` (0..100) digits after the point,
// rounded half away from zero on the exact binary value (2.25 -> "2.3",
// 1.005 -> "1.00", -2.5 -> "-3"); NaN, infinities and magnitudes of 1e21
// and above give numberToString's text.
std::string numberToFixed(double value, int decimals);

// ECMAScript Number(text): surrounding white space is ignored, "" and
// all-white-space read as 0, "Infinity" with an optional sign, "0x" hex
// integers, decimal literals with optional fraction and exponent. Anything
// else (trailing junk included) is NaN.
double parseNumber(std::string_view text);

// parseFloat(text): skips leading white space and reads the longest prefix
// that is a decimal literal (or "Infinity"); NaN when there is none. When
// `consumed` is given it receives the number of bytes used (0 on NaN).
double parseFloatPrefix(std::string_view text, std::size_t* consumed = nullptr);

// The value of one hexadecimal digit (either case), or -1 for any other byte.
int hexDigitValue(char c);

} // namespace pv
