#include "app/svg/utils/EllipticalArc.h"
#include "app/svg/utils/PathDataReader.h"
#include "app/svg/utils/PathParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Read {
    VectorPath path;
    NodeBounds bounds;
    PathDataReader::Problems problems;
};

Read read(const std::string& d) {
    Read r;
    PathDataReader reader(r.path, r.bounds);
    reader.read(d);
    r.problems = reader.problems();
    return r;
}

void expectData(const VectorPath& p, const std::vector<double>& data, double tol = 1e-9) {
    ASSERT_EQ(p.data.size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(p.data[i], data[i], tol) << "index " << i;
}

TEST(PathParserTest, SplitsNumbersAndCommands) {
    struct Case {
        std::string d;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"M10-5", {"M", "10", "-5"}},
        {"M1.5.5", {"M", "1.5", ".5"}},
        {"L2e-3,4E+2", {"L", "2e-3", "4E+2"}},
        {"  M 1\t2\r\nz ", {"M", "1", "2", "z"}},
        {"", {""}},
        {"M1 2 #3", {"M", "1", "2", "3"}},
    };
    for (const auto& c : cases) {
        auto tokens = PathParser::parseSVGPath(c.d);
        std::vector<std::string> texts;
        for (auto& t : tokens) texts.push_back(t.text);
        EXPECT_EQ(texts, c.tokens) << c.d;
    }
}

TEST(PathDataTest, CommandsAbsoluteAndRelative) {
    struct Case {
        std::string d;
        std::vector<int32_t> commands;
        std::vector<double> data;
    };
    const Case cases[] = {
        {"M10 20 L30 40", {1, 2}, {10, 20, 30, 40}},
        {"M10,20L30,40", {1, 2}, {10, 20, 30, 40}},
        {"M10 20 30 40", {1, 2}, {10, 20, 30, 40}},
        {"m10 20 5 5", {1, 2}, {10, 20, 15, 25}},
        {"M0 0 l10 0 l0 10 z", {1, 2, 2, 2}, {0, 0, 10, 0, 10, 10, 0, 0}},
        {"M0,0 H10 V10 h-10 z", {1, 2, 2, 2, 2}, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}},
        {"M10-5", {1}, {10, -5}},
        {"M1.5.5", {1}, {1.5, 0.5}},
        {"M0 0 Q10 0 10 10 T20 20", {1, 3, 3}, {0, 0, 10, 0, 10, 10, 10, 20, 20, 20}},
        {"M0 0 L10 0 M20 0 L30 0", {1, 2, 1, 2}, {0, 0, 10, 0, 20, 0, 30, 0}},
        // A close is a line to the start even when already there; pairs after it are lines.
        {"M1 1 L1 1 Z", {1, 2, 2}, {1, 1, 1, 1, 1, 1}},
        {"M0 0 L5 0 z 1 1", {1, 2, 2, 2}, {0, 0, 5, 0, 0, 0, 1, 1}},
        // Smooth quadratic after a line reflects the current point itself.
        {"M0 0 L10 0 T20 0", {1, 2, 3}, {0, 0, 10, 0, 10, 0, 20, 0}},
        {"M5 5 q5 0 5 5", {1, 3}, {5, 5, 10, 5, 10, 10}},
        {"M0 0 X 5 L1 1", {1, 2}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        Read r = read(c.d);
        EXPECT_EQ(r.path.commands, c.commands) << c.d;
        expectData(r.path, c.data);
    }
}

TEST(PathDataTest, CubicBecomesFourQuadratics) {
    Read r = read("M0 0 C0 10 10 10 10 0");
    EXPECT_EQ(r.path.commands, (std::vector<int32_t>{1, 3, 3, 3, 3}));
    expectData(r.path, {0, 0, 0, 3.75, 1.5625, 5.625, 3.125, 7.5, 5, 7.5, 6.875, 7.5, 8.4375, 5.625, 10, 3.75, 10, 0});
    EXPECT_DOUBLE_EQ(r.bounds.yMax, 7.5);
    // S reflects the second control of the cubic before it.
    Read s = read("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    Read c = read("M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0");
    expectData(s.path, c.path.data);
}

TEST(PathDataTest, ArcsAreQuadraticsOfAtMost45Degrees) {
    const std::vector<double> upper = {0,       0,       0,       -4.1421, 2.9289,  -7.0711, 5.8579, -10, 10,
                                       -10,     14.1421, -10,     17.0711, -7.0711, 20,      -4.1421, 20, 0};
    Read r = read("M0 0 A10 10 0 0 1 20 0");
    EXPECT_EQ(r.path.commands, (std::vector<int32_t>{1, 3, 3, 3, 3}));
    expectData(r.path, upper, 1e-4);
    EXPECT_NEAR(r.bounds.yMin, -10, 1e-9);

    std::vector<double> lower = upper;
    for (std::size_t i = 1; i < lower.size(); i += 2) lower[i] = -lower[i];
    expectData(read("M0 0 A10 10 0 0 0 20 0").path, lower, 1e-4);
    // Radii too small to reach grow until they do.
    expectData(read("M0 0 A5 5 0 0 1 20 0").path, upper, 1e-4);

    Read big = read("M0 0 A10 10 0 1 1 10 10");
    EXPECT_EQ(big.path.commands.size(), 7u);
    EllipticalArc::CenterArc a = EllipticalArc::computeSvgArc(0, 0, 10, 10, 0, true, true, 10, 10);
    EXPECT_NEAR(a.cx, 10, 1e-9);
    EXPECT_NEAR(a.cy, 0, 1e-9);
    EXPECT_NEAR(a.startAngle, 180, 1e-9);
    EXPECT_NEAR(a.sweep, 270, 1e-9);
    EXPECT_NEAR(big.path.data.back(), 10, 1e-9);

    // Out of range: zero radius is a line; end at the start draws nothing.
    Read line = read("M0 0 A0 10 0 0 1 20 0");
    EXPECT_EQ(line.path.commands, (std::vector<int32_t>{1, 2}));
    expectData(line.path, {0, 0, 20, 0});
    EXPECT_EQ(read("M5 5 A10 10 0 0 1 5 5").path.commands, (std::vector<int32_t>{1}));
    // Rotated ellipse: the end point is reached exactly.
    Read rot = read("M0 0 a20 10 30 0 1 30 15");
    EXPECT_NEAR(rot.path.data[rot.path.data.size() - 2], 30, 1e-9);
    EXPECT_NEAR(rot.path.data.back(), 15, 1e-9);
    // Flags: any number but 0 is true.
    expectData(read("M0 0 A10 10 0 0 7 20 0").path, upper, 1e-4);
}

TEST(PathDataTest, ArcFlagsRunTogetherAsSingleDigits) {
    struct Case {
        std::string compact;
        std::string spaced;
    };
    const Case cases[] = {
        {"M0 0 a1 1 0 00 2 2", "M0 0 a1 1 0 0 0 2 2"},
        {"M0 0 a1 1 0 0 0 2 2", "M0 0 a1 1 0 0 0 2 2"},
        {"M0 0 a1,1,0,1,1,2,2", "M0 0 a1 1 0 1 1 2 2"},
        {"M0 0 a1 1 0 112 2", "M0 0 a1 1 0 1 1 2 2"},
        {"M0 0 a1 1 0 012-3", "M0 0 a1 1 0 0 1 2 -3"},
        {"M0 0 a1 1 0 01.5.5", "M0 0 a1 1 0 0 1 .5 .5"},
        {"M9 9 a3.763 3.763 0 00-3.77-3.757", "M9 9 a3.763 3.763 0 0 0 -3.77 -3.757"},
        // Flags that begin with another character are numbers: any but 0 is true.
        {"M0 0 a1 1 0 2 -1 3 3", "M0 0 a1 1 0 1 1 3 3"},
        {"M0 0 a1 1 0 .5 0 3 3", "M0 0 a1 1 0 1 0 3 3"},
        // Repeated groups keep the split going.
        {"M0 0 a1 1 0 012 2 1 1 0 103-1", "M0 0 a1 1 0 0 1 2 2 a1 1 0 1 0 3 -1"},
    };
    for (const auto& c : cases) {
        Read compact = read(c.compact);
        Read spaced = read(c.spaced);
        EXPECT_GT(compact.path.commands.size(), 1u) << c.compact;
        EXPECT_EQ(compact.path.commands, spaced.path.commands) << c.compact;
        expectData(compact.path, spaced.path.data);
        EXPECT_EQ(compact.problems.droppedSegments, 0) << c.compact;
    }
}

TEST(PathDataTest, HalfTurnArcStaysInsideAcosDomain) {
    // Points chosen so that rounding pushes the cosine just past -1.
    Read r = read("M0.1 0.3 A1e-1 1e-1 0 0 1 0.30000000000000004 0.3");
    for (double v : r.path.data) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(r.path.commands.size(), 5u);
}

TEST(PathDataTest, BadDataDrawsWhatItCan) {
    // A path that does not start with a move draws nothing.
    Read noMove = read("L10 10 L20 20");
    EXPECT_TRUE(noMove.path.commands.empty());
    EXPECT_TRUE(noMove.problems.noLeadingMove);
    // Missing numbers read NaN; those segments are left out.
    Read missing = read("M0 0 L10");
    EXPECT_EQ(missing.path.commands, (std::vector<int32_t>{1}));
    EXPECT_EQ(missing.problems.droppedSegments, 1);
    // Huge numbers are left out, and the rest still draws.
    Read huge = read("M0 0 L1e308 1e308 L5 5 C1e300 0 0 0 1 1 A1e300 1 0 0 1 9 9");
    EXPECT_EQ(huge.path.commands, (std::vector<int32_t>{1, 2}));
    expectData(huge.path, {0, 0, 5, 5});
    EXPECT_EQ(huge.problems.droppedSegments, 3);
    // Unterminated data: what was read is kept.
    Read cut = read("M0 0 L10 10 C5");
    EXPECT_EQ(cut.path.commands, (std::vector<int32_t>{1, 2}));
    // Blank data is an empty path.
    EXPECT_TRUE(read("   ").path.commands.empty());
}

} // namespace
