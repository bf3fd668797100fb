/*
 * Checks the brush that lays marks along a resampled stroke, by reading its mark lists and by
 * rendering it. Construction computes the points and mark shapes; render then draws as far as the
 * command in comIndex. The last constructor argument picks the mode: false appends marks step by
 * step to the scope's own drawing, true is the fill mode the engine uses. The final tests go
 * through the registration in MultiBrushPainter, once for a reveal and once for a viewer.
 */
#include "app/drawing/ElementProperties.h"
#include "app/drawing/MultiBrushPainter.h"
#include "app/drawing/ProgressiveBrush.h"
#include "app/drawing/TidyCommand.h"
#include "app/drawing/brushUtils/Brush.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/drawing/brushUtils/EquationHelper.h"
#include "app/drawing/brushUtils/MultiBrush.h"
#include "app/drawing/brushUtils/Piece3state.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

BrushProperties brushOf(int kind, double theScale = 1) {
    ElementProperties record{ElementProperties::TYPE_DRAWING};
    record.brush = kind;
    record.theScale = theScale;
    return BrushProperties(record);
}

// A straight stroke from (10, 20) to the right, long enough for many points.
CommandStructure stroke(double length, double width = 10, double scale = 1) {
    return CommandStructure::createFromNode({1, 2}, {10, 20, 10 + length, 20}, "nonZero", width, 0x204080, 0.5, scale);
}

TEST(MultiBrushTest, AirfoilFactorFollowsTheRunIndex) {
    const std::pair<int, double> cases[] = {{0, 0},      {1, 0.199},   {2, 0.224},  {10, 0.275},
                                            {100, 0.500}, {300, 0.974}, {1000, 2.63}};
    for (const auto& [k, f] : cases)
        EXPECT_NEAR(0.75 * EquationHelper::TopSideAirofoil(k + 1, k, 6, 0.3), f, 0.003) << k;
    // In the renderer: a progressive disc of radius f x w / 5, f capped at 2 x w.
    pv::Sprite scope;
    // The length of 1600 is needed to get past index 1002, which the last check reads.
    MultiBrush b(scope, stroke(1600, 10), brushOf(Brush::AIRFOIL), false);
    for (std::size_t i = 0; i < b.shapeArray.size(); ++i) {
        // The factor depends on the run index, the point's count within its stroke, and not on its
        // index in the array.
        const int k = b.processedStructure.omits[i];
        const double f = std::min(0.75 * EquationHelper::TopSideAirofoil(k + 1, k, 6, 0.3), 20.0);
        ASSERT_NEAR(b.shapeArray[i].radius, f * 10 / 5, 1e-9) << i;
    }
    ASSERT_GT(b.shapeArray.size(), 1003u);
    // Two pen-up points of the move come before the line, so index 1002 is run 1000. With width 10
    // the radius is 2.63 x 10 / 5 = 5.26.
    EXPECT_NEAR(b.shapeArray[1002].radius, 2.63 * 2, 0.01); // run 1000
}

TEST(MultiBrushTest, DashRunsOfTheSequencer) {
    // Turns the on/off sequence into run lengths. The sequencer is passed by value, so each call
    // starts afresh, and a run is recorded when the value flips, so the unfinished last one is
    // left out. Starting with current = true means a sequence that began with false would show a
    // leading 0.
    auto runs = [](Piece3state s, int count) {
        std::vector<int> out;
        bool current = true;
        int length = 0;
        for (int i = 0; i < count; ++i) {
            const bool v = s.next();
            if (v != current) {
                out.push_back(length);
                length = 0;
                current = v;
            }
            ++length;
        }
        out.resize(std::min<std::size_t>(out.size(), 7));
        return out;
    };
    // On and off runs alternate, beginning with 8 on. After that the off runs stay at 9, and a
    // third argument of 2 shortens every other on run from 5 to 3; with 0 they all stay at 5.
    EXPECT_EQ(runs(Piece3state(8, 4, 2), 60), (std::vector<int>{8, 9, 3, 9, 5, 9, 3}));
    EXPECT_EQ(runs(Piece3state(8, 4, 0), 60), (std::vector<int>{8, 9, 5, 9, 5, 9, 5}));
}

TEST(MultiBrushTest, RainbowPaletteAndFillModeDiscs) {
    pv::Sprite scope;
    MultiBrush rainbow(scope, stroke(100), brushOf(Brush::RAINBOW), true);
    ASSERT_GT(rainbow.shapeArray.size(), 26u);
    EXPECT_EQ(rainbow.shapeArray[25].colour, 0xCD8028u);
    EXPECT_EQ(rainbow.shapeArray[0].colour, 0xD2D0C1u);
    struct Case {
        double lineScale, radius;
    };
    // A scale of 0.15 shrinks the disc to 2 x 0.15 = 0.3, whereas -1 is not multiplied in and
    // leaves the radius at 2.
    for (const Case c : {Case{-1, 2}, Case{0.15, 0.3}}) {
        MultiBrush b(scope, stroke(30, 10, c.lineScale), brushOf(Brush::SERRATED), true);
        EXPECT_NEAR(b.shapeArray[3].radius, c.radius, 1e-12) << c.lineScale;
    }
}

TEST(MultiBrushTest, SerratedOffsetsStayOnOneSide) {
    pv::Sprite scope;
    MultiBrush b(scope, stroke(60, 4), brushOf(Brush::SERRATED), false);
    // Phase 0 at the path start: 3 x shake x TriangleWave(0) = -4.5 across the stroke.
    EXPECT_NEAR(b.shapeArray[0].y - b.processedStructure.py[0], -4.5 * std::cos(b.processedStructure.thetas[0]), 1e-9);
    // Points of run 0 are skipped, since their direction need not be that of the stroke: the first
    // point of a line can have angle 0 while the following ones have pi.
    for (std::size_t i = 0; i < b.shapeArray.size(); ++i) {
        const double off = b.shapeArray[i].y - b.processedStructure.py[i];
        // Directions point back along -x here (cos theta = -1): offsets are 0 or positive.
        if (b.processedStructure.omits[i] > 0) {
            EXPECT_GE(off, -1e-9) << i;
        }
    }
}

TEST(MultiBrushTest, ProgressiveStepsDrawOnlyNewPoints) {
    pv::Sprite scope;
    CommandStructure s = CommandStructure::createFromNode({1, 2, 2}, {0, 0, 100, 0, 100, 100}, "nonZero", 10, 0, 1, 1);
    MultiBrush b(scope, s, brushOf(Brush::AIRFOIL), false);
    b.comIndex = 0;
    b.render();
    EXPECT_EQ(b.shownMarks(), 0); // the move's points draw nothing
    b.comIndex = 1;
    b.render();
    const int marks = b.shownMarks();
    // The number of recorded drawing commands serves as the measure of work, because the count of
    // shown marks alone would not reveal marks drawn twice.
    const std::size_t commands = scope.graphics().commandCount();
    EXPECT_GT(marks, 0);
    b.render();
    EXPECT_EQ(b.shownMarks(), marks);
    EXPECT_EQ(scope.graphics().commandCount(), commands + 1); // only the ended fill: walked points cost nothing
    // Progressive marks are appended to the scope's own drawing: one list grows per step.
    EXPECT_FALSE(b.marksLayer());
    EXPECT_EQ(scope.numChildren(), 0);
    // Steps must go forward through the commands; each one adds the marks of the points up to the
    // end of its command.
    b.comIndex = 2;
    b.render();
    EXPECT_GT(b.shownMarks(), marks);
    // Every walked point, and nothing past the last command.
    for (bool r : std::vector<bool>(b.rendered.begin() + 1, b.rendered.end())) EXPECT_TRUE(r);
}

TEST(MultiBrushTest, ZipTeethAtEvenPointsTurnedToEitherSide) {
    pv::Sprite scope;
    MultiBrush b(scope, stroke(60, 4), brushOf(Brush::ZIP), false);
    b.comIndex = 1;
    b.render();
    int shownEven = 0;
    for (std::size_t i = 0; i < b.shown.size(); ++i) {
        if (i % 2 == 1) {
            EXPECT_FALSE(b.shown[i]) << i;
            // An odd point's tooth is not even placed, so its x is still the initial 0. Even
            // points may stay hidden too, which is why they are counted rather than required.
            EXPECT_EQ(b.shapeArray[i].x, 0);
        } else if (b.shown[i]) {
            ++shownEven;
        }
    }
    EXPECT_GT(shownEven, 10);
    // Alternate even points turn to opposite sides (180 degrees apart).
    const double r2 = b.shapeArray[4].rotation, r4 = b.shapeArray[6].rotation;
    // Indices 4 and 6 are runs 2 and 4, two neighbouring teeth. The absolute value accepts either
    // order of sides.
    EXPECT_NEAR(std::fabs(r4 - r2), 180, 1e-6);
}

TEST(MultiBrushTest, CalligraphyNibUsesRadians) {
    pv::Sprite scope;
    MultiBrush b(scope, stroke(30, 10), brushOf(Brush::CALLIGRAPHY), false);
    ASSERT_GT(b.nibs.size(), 4u);
    const auto& c = b.nibs[4];
    const double L = 1.8 * 10, theta = b.processedStructure.thetas[4], phi = std::numbers::pi / 4;
    // For this stroke theta is pi and L is 18, so the first term is 0.45 x sin(1.25 pi) = -0.318.
    // std::sin(45.0) reads 45 as radians, about 0.851, which makes the second term 7.2 x 0.851 =
    // 6.126 and the offset about 5.81.
    EXPECT_NEAR(c[0] - b.processedStructure.px[4], L * 0.025 * std::sin(theta + phi) + L * 0.4 * std::sin(45.0), 1e-9);
    b.comIndex = 1;
    b.render();
    // The quadrilaterals are one even-odd fill, left open for the next step.
    bool filled = false;
    for (const auto& g : scope.graphics().groups())
        if (g.fill.kind == pv::FillStyle::Kind::Solid && !g.fillPath.empty()) filled = true;
    EXPECT_TRUE(filled);
}

TEST(MultiBrushTest, EveryKindAndCombinationRendersInBothModes) {
    // Kinds are bit flags that can be combined; the even numbers from 2 to 510 give 255
    // combinations with bit 0 clear.
    for (int kind = 2; kind <= 511; kind += 2) {
        for (bool fill : {true, false}) {
            pv::Sprite scope;
            CommandStructure s = CommandStructure::createFromNode({1, 3, 2, 1, 2}, {0, 0, 20, 30, 40, 0, 40, 40, 5, 5, 0, 40},
                                                                  "evenOdd", 3, 0x336699, 0.8, fill ? -1 : 1);
            // Fill mode is entered with a fill already open on the scope, so the brush has to cope
            // with being called in the middle of a shape.
            if (fill) scope.graphics().beginFill(0xFF0000, 1);
            MultiBrush b(scope, s, brushOf(kind), fill);
            b.comIndex = 4;
            b.render();
            auto bmp = pv::BitmapData::create(48, 48, true, 0);
            // Drawing into a bitmap makes the recorded commands actually rasterise; recording
            // alone would not exercise them.
            bmp->draw(scope);
            ASSERT_EQ(b.rendered.size(), b.shapeArray.size());
        }
    }
}

TEST(MultiBrushTest, RegisteredForTheRevealAndTheEngine) {
    // Has to come before make, which depends on a registered brush. The same call also supplies
    // the default painter checked at the end.
    MultiBrushPainter::install();
    ASSERT_TRUE(ProgressiveBrush::available());
    TidyCommand list;
    list.commands = {1, 2};
    list.line_width = {40, 40};
    list.nodeChanges = {true, false};
    list.data = {0, 0, 50, 0};
    pv::Sprite layer;
    auto reveal = ProgressiveBrush::make(list, brushOf(Brush::AIRFOIL), layer);
    ASSERT_TRUE(reveal);
    // The layer is measured before the first render, so the difference comes from the reveal's
    // marks.
    const std::size_t before = layer.graphics().commandCount();
    reveal->render(1, 4);
    EXPECT_GT(layer.graphics().commandCount(), before + 100); // the marks, in the layer's own drawing
    ASSERT_TRUE(SVGBrushPainter::defaultPainter());
}

} // namespace

#include "app/svg/SvgHarness.h"

namespace {

TEST(MultiBrushTest, ViewersWithABrushPaintMarksOncePerDraw) {
    MultiBrushPainter::install();
    auto brush = std::make_shared<BrushProperties>(brushOf(Brush::AIRFOIL));
    SvgHarness h(std::make_shared<SVGViewer>(SVGViewer::MODE_FLIPCHART, brush));
    h.render(svgDoc(R"~(<path id="p" d="M10 10 L300 10" stroke="black" stroke-width="30" fill="none"/>)~"));
    SVGNode* p = h.node("p");
    // Counts by name, as the sprite may hold other children than the marks layer.
    auto marksLayers = [&] {
        int n = 0;
        for (int i = 0; i < p->drawSprite->numChildren(); ++i)
            if (p->drawSprite->getChildAt(i)->name() == MultiBrush::kMarksLayerName) ++n;
        return n;
    };
    EXPECT_EQ(marksLayers(), 1);
    // Changing the width forces a redraw. The count must stay at 1 afterwards, meaning the old
    // marks layer is replaced and not stacked under a new one.
    p->setAttribute("stroke-width", "20");
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_EQ(marksLayers(), 1);
    // The stroke is still captured as a plain path (once per draw).
    ASSERT_FALSE(h.paths().empty());
    EXPECT_EQ(h.paths()[0].path.commands, (std::vector<int32_t>{1, 2}));
}

} // namespace
