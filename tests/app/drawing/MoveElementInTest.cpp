/*
 * Checks how an element slides in from off screen: first the pure parts (start point, carrier
 * angle, choice of easing curves), then the slide itself on a canvas. The canvas tests run in
 * render mode, where each tick is one 40 ms step, or in real time, where the steps due are read
 * from the clock. Whether the slide finishes or is stopped, the element must end up exactly at its
 * own place, (400, 300).
 */
#include "CanvasHarness.h"

#include "app/drawing/MoveElementIn.h"
#include "platform/tween/Ease.h"

#include <cmath>

namespace {

struct MoveIn : ::testing::Test, CanvasHarness {
    // The defaults give a straight slide from the south-east, so x falls from the start point
    // towards 400; the tests that compare x values rely on that direction.
    DrawImage* moving(double draw, int compass = Compass::SOUTH_EAST, int arc = ArcEnum::STRAIGHT, int flow = 0) {
        auto r = box(200, 100, 400, 300);
        r->setTargetTime(draw);
        r->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
        r->movinCompass = compass;
        r->movinArc = arc;
        r->movinFlow = flow;
        return add(r);
    }
};

} // namespace

// With a 1024 x 768 screen and a 200 x 100 element, corner starts lie half an element outside:
// 1024 + 100 = 1124 and 768 + 50 = 818. East starts further out, at 1.5 x 1024 = 1536. In the east
// and west cases s = 2 doubles x but leaves y at 768 / 4 = 192, while for the north-west corner it
// doubles both.
TEST(MoveInStart, StartPointsInScreenPixels) {
    struct Case {
        int compass;
        double s, x, y;
    } cases[] = {
        {Compass::NORTH_WEST, 1, -100, -50}, {Compass::NORTH, 1, 512, -50},  {Compass::NORTH_EAST, 1, 1124, -50},
        {Compass::EAST, 1, 1536, 192},       {Compass::SOUTH_EAST, 1, 1124, 818}, {Compass::SOUTH, 1, 512, 818},
        {Compass::SOUTH_WEST, 1, -100, 818}, {Compass::WEST, 1, -100, 192},   {Compass::EAST, 2, 3072, 192},
        {Compass::WEST, 2, -200, 192},       {Compass::NORTH_WEST, 2, -200, -100},
    };
    for (const Case& c : cases) {
        pv::Point p = MoveElementIn::startPoint(c.compass, 1024, 768, 200, 100, c.s);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.compass << " s " << c.s;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.compass << " s " << c.s;
    }
}

TEST(MoveInStart, CarrierRotationByDirection) {
    // Entries four apart belong to opposite directions and differ by 180 degrees, such as 169 and
    // -11.
    const double expected[] = {169, 180, 191, -90, -11, 0, 11, 90};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(MoveElementIn::carrierRotation(c), expected[c]);
    // A direction outside 0 to 7 falls back to the angle of direction 4.
    EXPECT_EQ(MoveElementIn::carrierRotation(40), -11);
}

TEST(MoveInCurves, ArcsPickTheirCurves) {
    MovinEquationXY eq;
    EXPECT_EQ(eq.x, &pv::Ease::quintOut);
    eq.choose(ArcEnum::STRAIGHT, 0, 1);
    EXPECT_EQ(eq.x, &pv::Ease::linear);
    EXPECT_EQ(eq.y, &pv::Ease::linear);
    EXPECT_EQ(eq.flow, &pv::Ease::backOut);
    // Giving x and y different curves is what bends the path; UP swaps the two curves that DOWN
    // uses.
    eq.choose(ArcEnum::DOWN, 0, 2);
    EXPECT_EQ(eq.x, &pv::Ease::sineOut);
    EXPECT_EQ(eq.y, &pv::Ease::circOut);
    EXPECT_EQ(eq.flow, &pv::Ease::bounceOut);
    eq.choose(ArcEnum::UP, 0, 0);
    EXPECT_EQ(eq.x, &pv::Ease::circOut);
    EXPECT_EQ(eq.y, &pv::Ease::sineOut);
    // An unknown arc moves like STRAIGHT, and a negative flow falls back to quintOut.
    eq.choose(7, 0, -3);
    EXPECT_EQ(eq.x, &pv::Ease::linear);
    EXPECT_EQ(eq.flow, &pv::Ease::quintOut);
}

TEST_F(MoveIn, RenderStepsSlideTheElementToItsPlaceAndEnd) {
    auto* e = moving(1000);
    canvas->run(false, true, false);
    canvas->tick(); // the camera jump, then the draw starts: step 0 at the start
    ASSERT_TRUE(e->moveIn && e->moveIn->running());
    pv::Point start = e->moveIn->startPosition();
    EXPECT_NE(start.x, 400);
    int ended = 0;
    auto l = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++ended; });
    // Step 0 leaves the element at its start point, which is why the count below begins at 1.
    canvas->tick();
    EXPECT_DOUBLE_EQ(e->x(), start.x);
    EXPECT_DOUBLE_EQ(e->y(), start.y);
    int ticks = 1;
    double lastX = e->x();
    bool monotonic = true;
    while (ended == 0 && ticks < 100) {
        canvas->tick();
        ++ticks;
        // The tick that ends the slide is left out here, as the final place is checked exactly
        // further down.
        if (ended == 0 && e->x() > lastX + 1e-9) monotonic = false;
        lastX = e->x();
    }
    // 1000 / 40 = 25 ticks, covering steps 0 to 24.
    EXPECT_EQ(ticks, 25);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(e->x(), 400);
    EXPECT_EQ(e->y(), 300);
    EXPECT_EQ(e->properties->currentPos.x, 400);
    EXPECT_FALSE(e->moveIn->carrier() && e->moveIn->carrier()->visible());
}

TEST_F(MoveIn, RealTimeTakesTheStepsDueOnTheClockAtAnyFrameRate) {
    for (double fps : {60.0, 25.0, 10.0}) {
        canvas->clear();
        loop.setFrameRate(fps);
        auto* e = moving(1000);
        int ended = 0;
        auto l = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++ended; });
        canvas->run(false, false, false);
        loop.advance(30); // the first jump starts the draw
        double started = clock.nowMs();
        while (ended == 0 && clock.nowMs() - started < 5000) loop.runFrames(1);
        // Step 24 is due at 24 x 40 = 960 ms but is noticed on a frame, so the end may come one
        // frame late. At 10 fps a frame lasts 100 ms and has to take several steps at once.
        EXPECT_NEAR(clock.nowMs() - started, 960, 1000 / fps + 1) << fps;
        canvas->setEditMode(true);
    }
}

TEST_F(MoveIn, APauseHoldsTheElementAndResumeContinues) {
    auto* e = moving(1000);
    canvas->run(false, false, false);
    loop.advance(30);
    loop.advance(400);
    canvas->pause();
    double x = e->x();
    // Three seconds is longer than the whole slide, so a clock that kept counting through the
    // pause would have finished it.
    loop.advance(3000);
    EXPECT_EQ(e->x(), x);
    canvas->resume();
    loop.advance(100);
    EXPECT_LT(e->x(), x);
    EXPECT_TRUE(e->moveIn->running());
}

TEST_F(MoveIn, SettingsOutOfRangeUseTheDefaultsAndStillEnd) {
    auto* e = moving(400, 42, 9, -5);
    int ended = 0;
    auto l = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++ended; });
    canvas->run(false, true, false);
    // 400 ms needs about 10 steps; 40 ticks leave ample room while still bounding the loop.
    for (int i = 0; i < 40 && ended == 0; ++i) canvas->tick();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(e->x(), 400);
}

TEST_F(MoveIn, StoppingTheRunPutsTheElementBack) {
    auto* e = moving(2000);
    canvas->run(false, true, false);
    // Ten ticks are well short of the 50 steps in 2000 ms, so the stop comes in mid-slide.
    for (int i = 0; i < 10; ++i) canvas->tick();
    EXPECT_NE(e->x(), 400);
    canvas->setEditMode(true);
    EXPECT_EQ(e->x(), 400);
    EXPECT_EQ(e->y(), 300);
    EXPECT_FALSE(e->moveIn->running());
}

TEST_F(MoveIn, ADrawTimeOf0EndsAtTheFirstStep) {
    auto* e = moving(0);
    int ended = 0;
    auto l = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++ended; });
    canvas->run(false, true, false);
    canvas->tick();
    // The first tick makes the camera jump and starts the draw; the second takes the first step,
    // which already ends it.
    canvas->tick();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(e->x(), 400);
}
