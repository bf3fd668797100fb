/*
 * Runs tables of strings through the SVGUnits converters and compares the results with fixed
 * numbers. The number, colour and unit readers take an optional string, so an absent attribute is
 * a case of its own beside the empty string and malformed text. NaN in an expected column means
 * that the converter must answer NaN, which is how unreadable input is kept apart from a real 0.
 * Colours are compared as packed 0xRRGGBB numbers, so red is 16711680.
 */
#include "app/svg/utils/SVGUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using Opt = std::optional<std::string>;

struct NumCase {
    Opt in;
    double out; // NaN: expect NaN
};

// An absent value, an empty one and "auto" read as 0, but "none" and "1.2.3" give NaN. A comma is
// dropped rather than taken as a decimal point, so "1,5" is 15. Colours go through the same call:
// "#fff" becomes 0xFFFFFF, 16777215.
TEST(SVGUnitsTest, ParseNumDropsUnitsAndReadsColours) {
    const NumCase cases[] = {
        {"10px", 10},     {"2.5cm", 2.5},   {"1in", 1},         {"50%", 50},       {"-.5", -0.5},
        {"+5", 5},        {"1e3", 1000},    {"1.5E-3", 0.0015}, {"auto", 0},       {"", 0},
        {std::nullopt, 0}, {"red", 16711680}, {"#fff", 16777215}, {"1,5", 15},     {"12em", 12},
        {"none", NAN},    {"1.2.3", NAN},
    };
    for (const auto& c : cases) {
        double v = SVGUnits::parseNum(c.in);
        // NaN is unequal to itself, so an equality check could not pass for these rows and they
        // need isnan.
        if (std::isnan(c.out)) EXPECT_TRUE(std::isnan(v)) << c.in.value_or("<none>");
        else EXPECT_DOUBLE_EQ(v, c.out) << c.in.value_or("<none>");
    }
    // The numeric overload hands a number through unchanged, but turns NaN into 0, unlike the
    // string form.
    EXPECT_EQ(SVGUnits::parseNum(7.5), 7.5);
    EXPECT_EQ(SVGUnits::parseNum(NAN), 0);
}

// The base matters only with a percent sign: 25% of 768 is 192, while "10" stays 10 whatever the
// base.
TEST(SVGUnitsTest, ParseNumPctTakesShareOfBase) {
    EXPECT_DOUBLE_EQ(SVGUnits::parseNumPct(Opt("50%"), 1024), 512);
    EXPECT_DOUBLE_EQ(SVGUnits::parseNumPct(Opt("10"), 1024), 10);
    EXPECT_DOUBLE_EQ(SVGUnits::parseNumPct(Opt("25%"), 768), 192);
    EXPECT_DOUBLE_EQ(SVGUnits::parseNumPct(std::nullopt, 768), 0);
}

struct ColorCase {
    Opt in;
    double colour; // NaN: expect NaN
};

// Three hex digits are doubled, so "#abc" is 0xAABBCC, but five are read as one plain hex number,
// 0x12345 = 74565. A 50% channel is 127.5 cut down to 127. Function names may be upper case here,
// while keywords are matched by exact case, so "Navy" is NaN.
TEST(SVGUnitsTest, GetColorReadsEveryForm) {
    const ColorCase cases[] = {
        {"#abc", 11189196},
        {"#FF0000", 16711680},
        {"rgb(255, 0, 0)", 16711680},
        {"rgb(100%,50%,0%)", (255 << 16) | (127 << 8)},
        {"RGB(0,0,255)", 255},
        {"rgba(255,0,0,0.5)", 16711680},
        {"navy", 128},
        {"Navy", NAN},
        {"transparent", NAN},
        {std::nullopt, 0},
        {"#12345", 74565},
        {"#", NAN},
        {"16711680", 16711680},
        {"rgb(300,-5,0)", 0xFF0000},  // clamped, never spills into the next channel
        {"rgb(10)", 10 << 16},         // missing parts read as 0
        {"rgb(a,b,c)", 0},
    };
    for (const auto& c : cases) {
        double v = SVGUnits::getColor(c.in);
        if (std::isnan(c.colour)) EXPECT_TRUE(std::isnan(v)) << c.in.value_or("<none>");
        else EXPECT_DOUBLE_EQ(v, c.colour) << c.in.value_or("<none>");
    }
}

TEST(SVGUnitsTest, GetColorAndAlphaReadsTheAlphaOfRgba) {
    struct Case {
        Opt in;
        double colour, alpha;
    };
    const Case cases[] = {
        {"rgba(255,0,0,0.5)", 16711680, 0.5},
        {"rgba(0,0,255,50%)", 255, 0.5},
        {"#00ff00", 65280, 1},
        {"green", 32768, 1},
        {"rgb(0, 0, 1)", 1, 1},
        {std::nullopt, 0, 0},
        {" n a v y ", 128, 1},  // every white-space character goes
        {"rgba(1,2,3)", 0x010203, 1}, // no alpha part: opaque
    };
    for (const auto& c : cases) {
        auto [colour, alpha] = SVGUnits::getColorAndAlpha(c.in);
        EXPECT_DOUBLE_EQ(colour, c.colour) << *c.in;
        EXPECT_DOUBLE_EQ(alpha, c.alpha) << *c.in;
    }
    // Upper-case function names are a stroke form only.
    EXPECT_TRUE(std::isnan(SVGUnits::getColorAndAlpha(Opt("RGB(0,0,255)")).first));
}

TEST(SVGUnitsTest, KeywordTableHoldsThe147Names) {
    const auto& table = SVGUnits::colors();
    EXPECT_EQ(table.size(), 147u);
    EXPECT_EQ(table.at("grey"), table.at("gray"));
    EXPECT_EQ(table.at("lightgoldenrodyellow"), 0xFAFAD2u);
    EXPECT_EQ(table.at("darkslategrey"), 0x2F4F4Fu);
    EXPECT_EQ(table.count("rebeccapurple"), 0u);
    // The check is loose: a "#" or a lower-case "rgb" inside the text is enough, even when no
    // colour could be read from it.
    EXPECT_TRUE(SVGUnits::isColor("#x"));
    EXPECT_TRUE(SVGUnits::isColor("xrgb"));
    EXPECT_FALSE(SVGUnits::isColor("RGB(1,2,3)"));
}

// Spaces around the value do not change its unit. A bare whole number is USER, yet "1.5" without a
// unit comes out as UNKNOWN.
TEST(SVGUnitsTest, GetTypeNamesTheUnit) {
    struct Case {
        Opt in;
        int type;
    };
    const Case cases[] = {
        {"12pt", SVGUnits::PT},      {"12pt ", SVGUnits::PT},    {"12", SVGUnits::USER},
        {" 12 ", SVGUnits::USER},    {"50%", SVGUnits::PERCENT}, {"1.5", SVGUnits::UNKNOWN},
        {"", SVGUnits::UNKNOWN},     {std::nullopt, SVGUnits::UNKNOWN}, {"3em", SVGUnits::EM},
        {"3ex", SVGUnits::EX},       {"3px", SVGUnits::PX},      {"3pc", SVGUnits::PC},
        {"3cm", SVGUnits::CM},       {"3mm", SVGUnits::MM},      {"3in", SVGUnits::IN},
    };
    for (const auto& c : cases) EXPECT_EQ(SVGUnits::getType(c.in), c.type) << c.in.value_or("<none>");
}

TEST(SVGUnitsTest, PointsToPixelsAndHelpers) {
    // 12 points at 160 dots per inch are 12 * 160 / 72 = 26.667 pixels, within 0.005 of the
    // rounded figure.
    EXPECT_NEAR(SVGUnits::pointsToPixels(12, 160), 26.67, 0.005);
    EXPECT_EQ(SVGUnits::trim(Opt("  a b \n")), Opt("a b"));
    EXPECT_EQ(SVGUnits::trim(std::nullopt), std::nullopt);
    EXPECT_EQ(SVGUnits::rgbToNumber(0x12, 0x34, 0x56), 0x123456u);
}

} // namespace
