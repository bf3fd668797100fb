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
