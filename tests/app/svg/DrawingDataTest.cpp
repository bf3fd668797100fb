/*
 * Checks the conversion of SVG shapes into plain drawing steps, first from path text alone and
 * then through a viewer built to collect them. The path tests flatten the converter's points into
 * Step values and compare them within a small tolerance. The viewer test renders whole documents,
 * then reads the collected shapes in document order and the flag raised by elements that cannot be
 * turned into steps.
 */
#include "SvgHarness.h"

#include "app/svg/utils/SVGNodeToDrawingData.h"

#include <gtest/gtest.h>

namespace {

struct Step {
    // 1 is a move, 2 a line and 3 a quadratic curve. For a curve, x and y hold the control point,
    // not the end.
    int type;
    double x, y;
    double ax = 0, ay = 0; // the end of a curve
};

std::vector<Step> steps(std::string_view d) {
    SVGNodeToDrawingData data;
    data.convertXMLPath(d);
    std::vector<Step> out;
    // Moves and lines have no anchor; writing 0 for it matches the defaults of Step, so expected
    // values can leave it out.
    for (const PathPoint& p : data.pathData)
        out.push_back({p.type, p.toPos.x, p.toPos.y, p.anchorPosIfCurve ? p.anchorPosIfCurve->x : 0,
                       p.anchorPosIfCurve ? p.anchorPosIfCurve->y : 0});
    return out;
}

void expectSteps(const std::vector<Step>& got, const std::vector<Step>& want, const std::string& what) {
    // Guards the indexing below. In a helper, ASSERT returns from the helper alone, so the
    // remaining cases of the table still run.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << what << " step " << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " step " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " step " << i;
        EXPECT_NEAR(got[i].ax, want[i].ax, 1e-9) << what << " step " << i;
        EXPECT_NEAR(got[i].ay, want[i].ay, 1e-9) << what << " step " << i;
    }
}

TEST(DrawingDataTest, PathTextSteps) {
    const std::vector<Step> moveLine{{1, 10, 20}, {2, 30, 40}};
    struct Case {
        const char* what;
        const char* d;
        std::vector<Step> want;
    };
    // Relative numbers add to the current point: "m5 5 l10 0 q5 5 10 0" goes to (5,5), then
    // (15,5), then curves with control (20,10) to (25,5).
    const Case cases[] = {
        {"blanks", "M 10 20 L 30 40", moveLine},
        {"commas, no blanks", "M10,20L30,40", moveLine},
        {"entities removed", "M10 &#xA;20&#x9;L30 &#xD;40", moveLine},
        {"relative after a relative first move", "m5 5 l10 0 q5 5 10 0", {{1, 5, 5}, {2, 15, 5}, {3, 20, 10, 25, 5}}},
        {"minus signs separate numbers", "M10-20L-30-40", {{1, 10, -20}, {2, -30, -40}}},
        {"horizontal and vertical lines add nothing", "M0 0 H10 V10 L5 5", {{1, 0, 0}, {2, 5, 5}}},
        {"numbers after a command's own are skipped", "M0 0 L1 1 2 2", {{1, 0, 0}, {2, 1, 1}}},
        {"a command whose numbers do not read is dropped", "M0 0 L1 L2 2", {{1, 0, 0}, {2, 2, 2}}},
        {"a path not starting with a move starts at the origin", "l5 5", {{2, 5, 5}}},
    };
    for (const Case& c : cases) expectSteps(steps(c.d), c.want, c.what);
    // Each conversion starts from the origin, whatever was converted before.
    steps("M100 100 L200 200");
    expectSteps(steps("l1 1"), {{2, 1, 1}}, "no point left over from another text");
}

TEST(DrawingDataTest, CubicCurveAsFourQuadratics) {
    // A and B lie three quarters of the way from each end to its control point, and d is a
    // sixteenth of P3 - P0. The second control is A + 3/8 (B - A) - d = (0 + 6 - 1, 12) = (5,12),
    // and the first joint is halfway between the first two controls, (0,6) and (5,12), at (2.5,9).
    const auto got = steps("M0 0 C0 16 16 16 16 0");
    ASSERT_EQ(got.size(), 5u);
    // P0 (0,0) P1 (0,16) P2 (16,16) P3 (16,0): A (0,12), B (16,12), d (1,0).
    expectSteps(got, {{1, 0, 0}, {3, 0, 6, 2.5, 9}, {3, 5, 12, 8, 12}, {3, 11, 12, 13.5, 9}, {3, 16, 6, 16, 0}},
                "cubic");
}

TEST(DrawingDataTest, ViewerCollectsShapesAndMarksOthers) {
    // The last argument switches the collecting on.
    auto viewer = std::make_shared<SVGViewer>(SVGViewer::MODE_FLIPCHART, nullptr, false, false, -1, false, true);
    SvgHarness h(viewer);
    h.render(svgDoc(R"~(<g fill="#00ff00" stroke="red"><path d="M1 2 L3 4" fill="#123456" stroke-opacity="0.5" stroke-width="3"/>)~"
                    R"~(<circle cx="10" cy="20" r="5" fill="red" opacity="0.25"/><rect width="5" height="5" fill="none"/>)~"
                    R"~(<line x1="0" y1="0" x2="5" y2="5" style="stroke:currentColor;color:#0000ff"/></g>)~"));
    ASSERT_TRUE(viewer->drawingData);
    // A reference into the viewer's data, which kill drops, so it must not be used after that
    // call.
    const auto& d = *viewer->drawingData;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].fill, 0x123456);
    EXPECT_EQ(d[0].strokeColour, 0); // the parent's stroke does not count: black
    EXPECT_DOUBLE_EQ(d[0].strokeAlpha, 0.5);
    EXPECT_DOUBLE_EQ(d[0].strokeWidth, 3);
    EXPECT_EQ(d[0].pathData.size(), 2u);
    EXPECT_EQ(d[1].fill, 0); // a keyword reads as 0
    EXPECT_DOUBLE_EQ(d[1].strokeAlpha, 0.25);
    EXPECT_DOUBLE_EQ(d[1].strokeWidth, 0);
    // One move and eight curves of 45 degrees. The path starts at (10 + 5, 20), and after two
    // curves it has reached the top at y = 20 - 5 = 15.
    ASSERT_EQ(d[1].pathData.size(), 9u);
    EXPECT_EQ(d[1].pathData[0].toPos.x, 15);
    EXPECT_NEAR(d[1].pathData[2].anchorPosIfCurve->y, 15, 1e-9);
    // -1 means no fill, which keeps it apart from 0, the value of black. The rect keeps its place
    // in the list but has no points.
    EXPECT_EQ(d[2].fill, -1);
    EXPECT_TRUE(d[2].pathData.empty());
    EXPECT_EQ(d[3].strokeColour, 0x0000FF);
    EXPECT_FALSE(viewer->containsBadNodesForDrawing);
    viewer->kill();
    EXPECT_FALSE(viewer->drawingData);

    for (const char* bad : {"<ellipse rx=\"1\" ry=\"1\"/>", "<polygon points=\"0,0 1,1\"/>", "<text>a</text>",
                            "<linearGradient/>", "<image/>"}) {
        // A new viewer for each element, so a flag raised by one cannot hide that the next fails
        // to raise it.
        auto v = std::make_shared<SVGViewer>(SVGViewer::MODE_FLIPCHART, nullptr, false, false, -1, false, true);
        SvgHarness hb(v);
        hb.render(svgDoc(bad));
        EXPECT_TRUE(v->containsBadNodesForDrawing) << bad;
    }
    // Without the flag nothing is collected.
    SvgHarness plain;
    plain.render(svgDoc("<path d=\"M0 0 L1 1\"/><ellipse rx=\"1\" ry=\"1\"/>"));
    EXPECT_TRUE(plain.viewer->drawingData->empty());
    EXPECT_FALSE(plain.viewer->containsBadNodesForDrawing);
}

} // namespace
