/*
 * Pins how doubles become text and how text becomes doubles. Fixed tables cover layout limits and
 * odd spellings, while seeded random loops check that formatting and parsing undo each other and
 * that whole numbers print as plain digits. Whole-text parsing rejects trailing junk with NaN,
 * whereas prefix parsing stops at it and reports how far it got. Fixed-decimal formatting is
 * tested separately because it rounds instead of keeping every digit needed.
 */
#include "platform/codec/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Used in both directions: the layout table goes from value to text, the parse table from text to
// value.
struct Case {
    double value;
    const char* text;
};

TEST(NumberText, TableOfLayouts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Plain digits run from 0.000001 up to just below 1e21; outside that range an exponent
    // appears, with an explicit plus for large values. 0.1 + 0.2 needs 17 digits to read back as
    // the same double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is
    // already ...992 before formatting.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {12.0, "12"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {100.0, "100"},
        {123456789.0, "123456789"},
        {0.000001, "0.000001"},
        {0.0000012, "0.0000012"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1e-7, "-1e-7"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {123456789012345680000.0, "123456789012345680000"},
        {9007199254740993.0, "9007199254740992"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {4294967295.0, "4294967295"},
        {-2147483648.0, "-2147483648"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {3.14159, "3.14159"},
        {255.5, "255.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pv::numberToString(c.value), c.text) << "value " << c.text;
}

TEST(NumberText, RandomDoublesRoundTrip)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Raw random bits spread the values over the whole exponent range, where random decimal
        // values would cluster. NaN patterns are skipped because NaN never equals itself.
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v))
            continue;
        std::string text = pv::numberToString(v);
        double back = pv::parseNumber(text);
        // Negative zero prints as "0" and loses its sign, which still compares equal to 0.0.
        if (v == 0)
            EXPECT_EQ(back, 0.0);
        else
            EXPECT_EQ(back, v) << text;
    }
}

TEST(NumberText, WholeNumbersArePlainDecimalDigits)
{
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // Every magnitude below 2^53 (where each whole number is exact), both signs.
        long long v = static_cast<long long>(rng() >> (11 + rng() % 53));
        // The shift above ranges from 11 to 63, leaving between 53 bits and 1 bit, so short and
        // long numbers both turn up.
        if (i % 2)
            v = -v;
        double d = static_cast<double>(v);
        std::string text = pv::numberToString(d);
        char expected[32];
        // "%.0f" is an independent reference that never uses an exponent; 16 digits and a sign fit
        // easily in 32 characters.
        std::snprintf(expected, sizeof expected, "%.0f", d);
        EXPECT_EQ(text, d == 0 ? "0" : expected) << v;
    }
}

TEST(NumberText, ParseNumberTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Blank text is 0, not NaN. Hex takes no sign, "Infinity" is case-sensitive, and a number too
    // large or too small for a double becomes infinity or 0 instead of an error.
    const Case cases[] = {
        {0, ""},
        {0, "   "},
        {12, "12"},
        {12, "  12\n\t"},
        {12, "\xC2\xA0" "12" "\xE3\x80\x80"}, // NBSP and ideographic space
        {-3.5, "-3.5"},
        {3.5, "+3.5"},
        {0.5, ".5"},
        {5, "5."},
        {1500, "1.5e3"},
        {1500, "1.5E+3"},
        {0.0015, "1.5e-3"},
        {255, "0xff"},
        {255, "0XFF"},
        {44809, "0xaF09"},
        {nan, "0xfg"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {inf, "1e400"},
        {0, "1e-400"},
        {inf, "1e99999999999999999999999"},  // exponent past any integer type
        {0, "1e-99999999999999999999999"},
        {nan, "12px"},
        {nan, "abc"},
        {nan, "1e"},
        {nan, "."},
        {nan, "+"},
        {nan, "0x"},
        {nan, "-0x10"},
        {nan, "1 2"},
        {nan, "infinity"},
        {nan, "NaN"},
    };
    for (const Case& c : cases) {
        double got = pv::parseNumber(c.text);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(got)) << '"' << c.text << "\" gave " << got;
        else
            EXPECT_EQ(got, c.value) << '"' << c.text << '"';
    }
}

TEST(NumberText, ParseFloatPrefixReadsLongestLiteral)
{
    struct PrefixCase {
        const char* text;
        double value;
        std::size_t consumed;
    };
    // The consumed count includes leading blanks: two spaces plus "-1.5e2" make 8. An exponent
    // without digits is given back, so "1e+" reads as 1 with one character used. Hex is not
    // recognised here, so "0x10" stops after the 0.
    const PrefixCase cases[] = {
        {"12px", 12, 2},
        {"  -1.5e2xyz", -150, 8},
        {"3.", 3, 2},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"Infinityx", std::numeric_limits<double>::infinity(), 8},
        {"0x10", 0, 1},
    };
    for (const PrefixCase& c : cases) {
        // The count starts at 99, a value no case expects, so a call that leaves it unset is
        // noticed.
        std::size_t used = 99;
        EXPECT_EQ(pv::parseFloatPrefix(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    std::size_t used = 99;
    EXPECT_TRUE(std::isnan(pv::parseFloatPrefix("px", &used)));
    EXPECT_EQ(used, 0u);
}

} // namespace

TEST(NumberToFixed, RoundsHalfAwayFromZeroOnTheExactValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding looks at the stored binary value: 2.25 is an exact tie and goes up to 2.3, while
    // 1.005 is stored slightly below and gives 1.00. Rounding may add a digit, as 99.5 to "100". A
    // negative value that rounds to zero keeps its sign, but negative zero does not, and 1e21
    // ignores the requested decimals.
    const Case cases[] = {
        {2.25, 1, "2.3"},      {2.5, 0, "3"},         {1.005, 2, "1.00"},  {-2.5, 0, "-3"},
        {0.5, 0, "1"},         {1.45, 1, "1.4"},      {9.995, 2, "9.99"},  {9.9951, 2, "10.00"},
        {99.5, 0, "100"},      {0, 2, "0.00"},        {-0.0, 1, "0.0"},    {-0.001, 2, "-0.00"},
        {123.456, 0, "123"},   {1e-7, 3, "0.000"},    {0.125, 2, "0.13"},  {-1.25, 1, "-1.3"},
        {12, 3, "12.000"},     {1e21, 2, "1e+21"},    {NAN, 1, "NaN"},     {INFINITY, 0, "Infinity"},
        {-INFINITY, 2, "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pv::numberToFixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}
