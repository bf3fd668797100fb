/*
 * Renders SVG files from the fixtures and compares the captured paths with coordinates worked out
 * by hand. Captured paths come in drawing order, so tests pick them by index, and a change in how
 * many paths a shape produces shifts those after it. Commands and numbers sit in two separate
 * lists, which endOf relates to each other. Node lookups by id then check colours, visibility and
 * masks that the paths do not show.
 */
#include "SvgHarness.h"

#include "app/svg/nodes/SVGUseNode.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string readFixture(const std::string& name) {
    // A file that cannot be opened yields an empty string, which then shows as a wrong path count.
    std::ifstream in(testing_support::fixture("svg/" + name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The end point of command `index` of a captured path.
pv::Point endOf(const CapturedPath& p, std::size_t index) {
    std::size_t offset = 0;
    // A curve (3) takes four numbers, control then end, and the other commands two. For commands
    // 1, 3 the offset is 2 + 4 = 6, so the end is data[4] and data[5]. The index must lie within
    // the command list.
    for (std::size_t i = 0; i <= index; ++i) offset += p.path.commands[i] == 3 ? 4 : 2;
    return {p.path.data[offset - 2], p.path.data[offset - 1]};
}

void expectNear(pv::Point a, pv::Point b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-6) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6) << what;
}

TEST(FixtureDocumentsTest, NestedGroupsWithTransforms) {
    SvgHarness h;
    h.render(readFixture("nested_groups.svg"));
    // Four paths for the rect and one for the line, which is why the line is at index 4.
    ASSERT_EQ(h.paths().size(), 5u);
    // The rect (level 2) before the line (level 4); skewed, moved, scaled by the view box.
    expectPathData(h.paths()[0], {160, 120, 170, 120, 180, 120});
    EXPECT_EQ(h.paths()[0].width, 1);
    const CapturedPath& line = h.paths()[4];
    expectPathData(line, {20, 60, 20, 80, 20, 100});
    EXPECT_EQ(line.width, 3);
    // The line's top end is (20,60) and its stroke is 3 wide, so half of that, 1.5, is taken off
    // both coordinates.
    EXPECT_EQ(*h.viewer->topLeft, pv::Point(18.5, 58.5));
}

TEST(FixtureDocumentsTest, SymbolUsedTwice) {
    SvgHarness h;
    h.render(readFixture("symbol_twice.svg"));
    // Path 0 is in the symbol's own units. The small use doubles them; the big one multiplies by
    // ten and moves by (100,50), so (1,5) becomes (110,100).
    ASSERT_EQ(h.paths().size(), 3u);
    expectPathData(h.paths()[0], {1, 5, 4, 8, 9, 2});        // the symbol's own, hidden
    expectPathData(h.paths()[1], {2, 10, 8, 16, 18, 4});      // 20 x 20 at the origin
    expectPathData(h.paths()[2], {110, 100, 140, 130, 190, 70}); // 100 x 100 at (100, 50)
    auto* small = static_cast<SVGUseNode*>(h.node("small"));
    auto* big = static_cast<SVGUseNode*>(h.node("big"));
    ASSERT_TRUE(small->copy() && big->copy());
    // Both copies come from one symbol, so the different colours show that each takes its stroke
    // from its own use.
    EXPECT_EQ(small->copy()->svgChildren()[0]->lineColour, 0x008000);
    EXPECT_EQ(big->copy()->svgChildren()[0]->lineColour, 0xFF0000);
    EXPECT_FALSE(h.node("tick")->topSprite->visible());
    EXPECT_TRUE(big->copy()->topSprite->visible());
}

TEST(FixtureDocumentsTest, ClipPath) {
    SvgHarness h;
    h.render(readFixture("clip_path.svg"));
    ASSERT_EQ(h.paths().size(), 7u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h.paths()[i].width, 2);
    EXPECT_EQ(h.paths()[4].width, 4);
    // The clip path's circle and the mask copy's, both without a stroke.
    for (int i = 5; i < 7; ++i) {
        // A circle is one move and eight curves.
        EXPECT_EQ(h.paths()[i].path.commands.size(), 9u);
        EXPECT_EQ(h.paths()[i].width, 0);
        EXPECT_NEAR(h.paths()[i].path.data[0], 160, 1e-9);
    }
    SVGNode* clipped = h.node("clipped");
    EXPECT_TRUE(clipped->clipSprite->mask());
    EXPECT_EQ(clipped->svgClipPathMask, h.node("round"));
}

TEST(FixtureDocumentsTest, EveryPathCommand) {
    SvgHarness h;
    h.render(readFixture("path_commands.svg"));
    ASSERT_EQ(h.paths().size(), 1u);
    const CapturedPath& p = h.paths()[0];
    const auto& c = p.path.commands;
    // Seven moves and lines, 24 curves, at least one curve for the relative arc and five closing
    // commands make 37, so the fixed indexes below stay in range.
    ASSERT_GE(c.size(), 37u);
    EXPECT_EQ(std::vector<int32_t>(c.begin(), c.begin() + 7), (std::vector<int32_t>{1, 2, 2, 2, 2, 2, 2}));
    // C, c, S and s give four curves each (7 to 22), Q, q, T and t one each (23 to 26), and the
    // absolute arc four (27 to 30).
    for (std::size_t i = 7; i < 31; ++i) EXPECT_EQ(c[i], 3) << i;
    expectNear(endOf(p, 6), {90, 70}, "v");
    expectNear(endOf(p, 10), {110, 90}, "C");
    expectNear(endOf(p, 14), {120, 90}, "c");
    expectNear(endOf(p, 18), {140, 90}, "S");
    expectNear(endOf(p, 22), {160, 90}, "s");
    expectNear(endOf(p, 23), {180, 70}, "Q");
    expectNear(endOf(p, 24), {200, 70}, "q");
    expectNear(endOf(p, 25), {220, 70}, "T");
    expectNear(endOf(p, 26), {240, 70}, "t");
    expectNear(endOf(p, 30), {280, 70}, "A");
    // The relative arc's segments, then the close and the second subpath.
    const std::size_t n = c.size();
    EXPECT_EQ(std::vector<int32_t>(c.end() - 5, c.end()), (std::vector<int32_t>{2, 1, 2, 2, 2}));
    // The relative arc's segment count is not fixed, so its last one is found from the end, just
    // before the final five commands.
    const std::size_t arcEnd = n - 6;
    for (std::size_t i = 31; i <= arcEnd; ++i) EXPECT_EQ(c[i], 3) << i;
    // Eight segments would already make a full circle at 45 degrees each.
    EXPECT_LE(arcEnd - 30, 8u);
    expectNear(endOf(p, arcEnd), {260, 110}, "a");
    expectNear(endOf(p, n - 5), {10, 10}, "Z");
    expectNear(endOf(p, n - 4), {15, 15}, "m");
    expectNear(endOf(p, n - 2), {35, 25}, "implicit line");
    expectNear(endOf(p, n - 1), {15, 15}, "z");
    EXPECT_EQ(p.width, 2);
    // The smallest coordinates are (10,10), less half the stroke width of 2.
    EXPECT_EQ(*h.viewer->topLeft, pv::Point(9, 9));
}

} // namespace
