/*
 * Renders small SVG documents through SvgHarness and checks which outlines the viewer captured, in
 * what order and in which coordinates. Each test builds a document, lets the harness run frames
 * until ALL_DONE has come, and then reads the captured paths, the viewer's topLeft or the nodes'
 * own draw commands. In the command lists 1 is a move and 2 a line, each followed in the data by
 * one x,y pair. Captured coordinates are in viewer space, after transforms and viewBox, whereas a
 * node's graphics commands stay in its local space.
 */
#include "SvgHarness.h"

#include <gtest/gtest.h>

namespace {

// A straight line is captured with its midpoint as an extra point, so three points come from two:
// (0,0), (5,0), (10,0).
TEST(StrokeCaptureTest, LineIsMoveMidpointEnd) {
    SvgHarness h;
    h.render(svgDoc(R"~(<line x1="0" y1="0" x2="10" y2="0" stroke="black" stroke-width="2"/>)~"));
    ASSERT_EQ(h.paths().size(), 1u);
    const CapturedPath& p = h.paths()[0];
    EXPECT_EQ(p.kind, "PATH");
    EXPECT_EQ(p.path.commands, (std::vector<int32_t>{1, 2, 2}));
    expectPathData(p, {0, 0, 5, 0, 10, 0});
    EXPECT_EQ(p.path.winding, "evenOdd");
    EXPECT_EQ(p.width, 2);
    ASSERT_TRUE(h.viewer->topLeft);
    // Half the stroke width is taken off the smallest corner: 0 - 2 / 2 = -1 on both axes.
    EXPECT_EQ(*h.viewer->topLeft, pv::Point(-1, -1));
}

// Arc flags are single digits that may touch the next number: "0 110 20" means rotation 0, flags 1
// and 1, then the end point 0,20. A reader that took 110 as one number would shift the arguments
// after it.
TEST(StrokeCaptureTest, CompactArcFlagsCaptureLikeSpacedOnes) {
    // An icon as minifiers write it, and the same path with every flag set apart.
    const char* compact = "M12 2a10 10 0 110 20 10 10 0 010-20zm0 4a3.763 3.763 0 00-3.77 3.757"
                          "c0 2.08 1.69 3.77 3.77 3.77a3.77 3.77 0 103.757-3.77zm-6 12a6 6 0 0112 0";
    const char* spaced = "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 4a3.763 3.763 0 0 0 -3.77 3.757"
                         "c0 2.08 1.69 3.77 3.77 3.77a3.77 3.77 0 1 0 3.757-3.77zm-6 12a6 6 0 0 1 12 0";
    auto capture = [](const char* d) {
        SvgHarness h;
        h.render(svgDoc(std::string("<path fill=\"none\" stroke=\"black\" d=\"") + d + "\"/>"));
        return h.paths();
    };
    const std::vector<CapturedPath> a = capture(compact), b = capture(spaced);
    ASSERT_FALSE(b.empty());
    // Guards the comparison below: two captures that broke off at the same early point would also
    // be equal.
    EXPECT_GT(b[0].path.commands.size(), 20u);
    EXPECT_EQ(a, b);
}

// A plain rect is captured as four separate entries, top, right, bottom and left, each running
// from corner to midpoint to corner. With stroke width 4 the top left corner is (10 - 2, 20 - 2) =
// (8, 18).
TEST(StrokeCaptureTest, PlainRectGivesFourEdgesInOrder) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect x="10" y="20" width="100" height="50" stroke="red" stroke-width="4"/>)~"));
    ASSERT_EQ(h.paths().size(), 4u);
    expectPathData(h.paths()[0], {10, 20, 60, 20, 110, 20});
    expectPathData(h.paths()[1], {110, 20, 110, 45, 110, 70});
    expectPathData(h.paths()[2], {110, 70, 60, 70, 10, 70});
    expectPathData(h.paths()[3], {10, 70, 10, 45, 10, 20});
    for (const auto& p : h.paths()) EXPECT_EQ(p.width, 4);
    EXPECT_EQ(*h.viewer->topLeft, pv::Point(8, 18));
    // The rect's own layer stands at (10, 20) and it draws at its origin.
    SVGNode* rect = h.viewer->svgRoot()->svgChildren()[0].get();
    EXPECT_EQ(rect->drawSprite->x(), 10);
    EXPECT_EQ(rect->drawSprite->y(), 20);
    ASSERT_EQ(rect->graphicsCommands().size(), 1u);
    EXPECT_EQ(rect->graphicsCommands()[0].values, (std::vector<double>{0, 0, 100, 50}));
}

// The mere presence of rx or ry turns the capture off, even with rx="0", and topLeft then stays
// unset.
TEST(StrokeCaptureTest, RoundedRectsCaptureNothing) {
    for (const char* rx : {"rx=\"5\"", "rx=\"0\"", "ry=\"3\""}) {
        SvgHarness h;
        h.render(svgDoc(std::string(R"~(<rect width="100" height="50" stroke="red" )~") + rx + "/>"));
        EXPECT_TRUE(h.paths().empty()) << rx;
        EXPECT_FALSE(h.viewer->topLeft) << rx;
    }
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="100" height="50" rx="5"/>)~"));
    // The draw command holds corner diameters, not radii: rx 5 gives 10, and the absent ry takes
    // the value of rx.
    EXPECT_EQ(h.node("r")->graphicsCommands()[0].values, (std::vector<double>{0, 0, 100, 50, 10, 10}));
}

// One move and eight curves make 9 commands and 2 + 8 * 4 = 34 numbers, since a curve stores its
// control point before its end point. The first control point lies 10 * tan(22.5°) = 4.142 above
// the start, at y 45.858. The tolerance of 1e-9 means that the path must hold this figure rounded
// to three decimals.
TEST(StrokeCaptureTest, CircleIsEightQuadratics) {
    SvgHarness h;
    h.render(svgDoc(R"~(<circle cx="50" cy="50" r="10"/><g transform="translate(100, 0)"><circle cx="50" cy="50" r="10"/></g>)~"));
    ASSERT_EQ(h.paths().size(), 2u);
    const CapturedPath& c = h.paths()[0];
    EXPECT_EQ(c.path.commands.size(), 9u);
    ASSERT_EQ(c.path.data.size(), 34u);
    EXPECT_NEAR(c.path.data[0], 60, 1e-9);
    EXPECT_NEAR(c.path.data[1], 50, 1e-9);
    EXPECT_NEAR(c.path.data[2], 60, 1e-9);
    EXPECT_NEAR(c.path.data[3], 45.858, 1e-9);
    // No stroke: width 0.
    EXPECT_EQ(c.width, 0);
    const CapturedPath& moved = h.paths()[1];
    // Even indexes hold x and odd ones y, so the translation by (100, 0) may show only in the even
    // ones.
    for (std::size_t i = 0; i < 34; i += 2) {
        EXPECT_NEAR(moved.path.data[i], c.path.data[i] + 100, 1e-9);
        EXPECT_NEAR(moved.path.data[i + 1], c.path.data[i + 1], 1e-9);
    }
}

// Seven shapes give four entries: the polygon with an odd count of coordinates, the circle of
// radius 0 and the ellipse with rx 0 add none.
TEST(StrokeCaptureTest, OtherShapes) {
    SvgHarness h;
    h.render(svgDoc(R"~(<ellipse cx="20" cy="10" rx="10px" ry="5"/>)~"
                    R"~(<polyline points="0,0 10,0 10,10"/>)~"
                    R"~(<polygon points="0,0 10,0 10,10"/>)~"
                    R"~(<polygon points="0 0 10"/>)~"
                    R"~(<line x1="0" y1="0" x2="10" y2="20"/>)~"
                    R"~(<circle r="0" cx="3" cy="4"/>)~"
                    R"~(<ellipse rx="0" ry="5"/>)~"));
    ASSERT_EQ(h.paths().size(), 4u);
    EXPECT_NEAR(h.paths()[0].path.data[0], 30, 1e-9);  // cx + rx
    EXPECT_NEAR(h.paths()[0].path.data[9], 5, 1e-9);   // top of the ellipse after two curves
    EXPECT_EQ(h.paths()[1].path.commands, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(h.paths()[1].path.winding, "nonZero");
    // The polygon has the same three points as the polyline, plus a closing line back to the
    // first.
    EXPECT_EQ(h.paths()[2].path.commands, (std::vector<int32_t>{1, 2, 2, 2}));
    expectPathData(h.paths()[3], {0, 0, 5, 10, 10, 20});
}

TEST(StrokeCaptureTest, ViewBoxAndPercentagesMapIntoViewerSpace) {
    SvgHarness h;
    h.render(svgDoc(R"~(<line x1="0" y1="0" x2="100" y2="50"/>)~", R"~(viewBox="0 0 100 50" width="200" height="200")~"));
    ASSERT_EQ(h.paths().size(), 1u);
    // The box of 100 by 50 is scaled by min(200 / 100, 200 / 50) = 2 and centred, which leaves
    // (200 - 100) / 2 = 50 above it. The midpoint (50, 25) therefore lands on (100, 100).
    expectPathData(h.paths()[0], {0, 50, 100, 100, 200, 150});

    SvgHarness pct;
    pct.render(svgDoc(R"~(<rect id="r" x="50%" y="50%" width="50%" height="10"/>)~", R"~(width="400")~"));
    SVGNode* r = pct.node("r");
    // Percentages in x and y are shares of 1024 and 768 even though the root is 400 wide; only the
    // rect's width is measured against the parent.
    EXPECT_EQ(r->drawSprite->x(), 512);
    EXPECT_EQ(r->drawSprite->y(), 384);
    EXPECT_EQ(r->graphicsCommands()[0].values[2], 200);  // half of the parent's width

    SvgHarness noWidth;
    noWidth.render(svgDoc(R"~(<rect id="r" width="50%" height="10"/>)~"));
    // With no width on the root, the percentage falls back to 1024, so half is 512.
    EXPECT_EQ(noWidth.node("r")->graphicsCommands()[0].values[2], 512);
}

TEST(StrokeCaptureTest, HiddenContentIsCapturedBreadthFirst) {
    SvgHarness h;
    h.render(svgDoc(R"~(<g><line x1="3" y1="0" x2="3" y2="1"/></g>)~"
                    R"~(<defs><line x1="4" y1="0" x2="4" y2="1"/></defs>)~"
                    R"~(<clipPath id="c"><line x1="5" y1="0" x2="5" y2="1"/></clipPath>)~"
                    R"~(<g display="none"><line x1="6" y1="0" x2="6" y2="1"/></g>)~"
                    R"~(<line x1="1" y1="0" x2="1" y2="1"/>)~"));
    // Level 1 first (the top-level line), then level 2 in document order.
    std::vector<double> xs;
    // Each line has its own x, which makes the first data value enough to tell which one was
    // captured.
    for (const auto& p : h.paths()) xs.push_back(p.path.data[0]);
    EXPECT_EQ(xs, (std::vector<double>{1, 3, 4, 5, 6}));
}

TEST(StrokeCaptureTest, TwoSubpathsAreOneEntry) {
    SvgHarness h;
    h.render(svgDoc(R"~(<path d="M0 0 L10 0 M20 0 L30 0" stroke="#000"/>)~"));
    // The second move does not start a new entry. A path's lines also get no midpoints, and a
    // stroke without a stroke-width counts as width 1.
    ASSERT_EQ(h.paths().size(), 1u);
    EXPECT_EQ(h.paths()[0].path.commands, (std::vector<int32_t>{1, 2, 1, 2}));
    EXPECT_EQ(h.paths()[0].width, 1);
}

TEST(StrokeCaptureTest, PathWithoutDataCapturesNothing) {
    SvgHarness h;
    h.render(svgDoc(R"~(<path/><path d="  "/>)~"));
    // No d: no command at all; blank d: one empty path.
    ASSERT_EQ(h.paths().size(), 1u);
    EXPECT_TRUE(h.paths()[0].path.commands.empty());
    EXPECT_FALSE(h.viewer->topLeft);
}

// The rect and its copy give four edges each, so entries 4 to 7 belong to the copy, shifted by
// (10, 5).
TEST(StrokeCaptureTest, UseCopiesItsTargetAtItsPosition) {
    SvgHarness h;
    h.render(svgDoc(R"~(<rect id="r" width="10" height="10" stroke="black"/><use xlink:href="#r" x="10" y="5"/>)~"));
    ASSERT_EQ(h.paths().size(), 8u);
    expectPathData(h.paths()[0], {0, 0, 5, 0, 10, 0});
    // The copy draws a level deeper, after the rect itself.
    expectPathData(h.paths()[4], {10, 5, 15, 5, 20, 5});
    expectPathData(h.paths()[5], {20, 5, 20, 10, 20, 15});
    expectPathData(h.paths()[7], {10, 15, 10, 10, 10, 5});
}

// The symbol's 10 by 10 viewBox is fitted to the 100 by 100 of the use element, so the copy's
// midpoint (5, 5) arrives at (50, 50).
TEST(StrokeCaptureTest, SymbolIsFittedToTheUseSize) {
    SvgHarness h;
    h.render(svgDoc(R"~(<symbol id="s" viewBox="0 0 10 10"><line x1="0" y1="0" x2="10" y2="10" stroke="red"/></symbol>)~"
                    R"~(<use xlink:href="#s" width="100" height="100"/>)~"));
    // The symbol's own line (hidden, captured) and the copy's, scaled by 10.
    ASSERT_EQ(h.paths().size(), 2u);
    expectPathData(h.paths()[0], {0, 0, 5, 5, 10, 10});
    expectPathData(h.paths()[1], {0, 0, 50, 50, 100, 100});
    EXPECT_FALSE(h.node("s")->topSprite->visible());
}

TEST(StrokeCaptureTest, NothingIsAppendedAfterKill) {
    SvgHarness h;
    // The handler kills the viewer in the middle of the ALL_DONE signal, and render() still runs
    // three frames after it. Those frames must bring neither the command list nor the root back.
    // The checks read the viewer directly because paths() dereferences the list that is gone.
    h.onDone = [](SVGViewer& v) { v.kill(); };
    h.render(svgDoc(R"~(<line x1="0" y1="0" x2="1" y2="1"/>)~"));
    EXPECT_FALSE(h.viewer->allCommands);
    EXPECT_EQ(h.viewer->svgRoot(), nullptr);
    EXPECT_EQ(h.viewer->numChildren(), 0);
}

} // namespace
