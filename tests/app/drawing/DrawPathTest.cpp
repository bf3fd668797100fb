/*
 * Exercises the reveal that draws a command list stroke by stroke, either on the event loop's
 * clock or, in render mode, purely by ticks. A test passes a list and a draw time to draw, moves
 * time forward, and reads comIndex for the commands done so far and ALL_DONE for the end. The
 * reveal must signal its end once, whether it runs out normally, starts with nothing to draw or
 * gets an unusable draw time. Stopping it signals nothing.
 */
#include "app/drawing/DrawPath.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/Hand.h"
#include "platform/core/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A list of `n` commands: a move, then lines, each 10 units further right.
std::shared_ptr<TidyCommand> strokes(int n, double width = 1) {
    auto t = std::make_shared<TidyCommand>();
    for (int i = 0; i < n; ++i) {
        t->commands.push_back(i == 0 ? 1 : 2);
        t->line_width.push_back(width);
        t->nodeChanges.push_back(i == 0);
        // The points zigzag between y 0 and 5, so command 3 ends at (30, 5). Each command takes
        // one x, y pair from data.
        t->data.insert(t->data.end(), {10.0 * i, 5.0 * (i % 2)});
    }
    return t;
}

// The order of the members matters, since they are built from top to bottom: the loop needs the
// clock, the brush needs the record, and the listener needs the reveal.
struct RevealFixture : ::testing::Test {
    testing_support::TempHome home;
    pv::ManualClock clock{1767225600000.0};
    pv::EventLoop loop{clock};
    ElementProperties record{ElementProperties::TYPE_DRAWING};
    BrushProperties brush{record};
    std::shared_ptr<DrawPath> reveal = DrawPath::create();
    int done = 0;
    pv::Connection listening = reveal->addEventListener(DrawPath::ALL_DONE, [this](pv::Event&) { ++done; });
};

} // namespace

TEST_F(RevealFixture, NineCommandsAreHeldUntilWithinATenthOfTheClock) {
    // One frame per millisecond, so that firstAt can record each command to the exact millisecond.
    loop.setFrameRate(1000);
    reveal->draw(strokes(9), brush, 3000, nullptr, false, std::nullopt);
    // Command k is done once (k + 1) / 9 - 0.1 of the draw time has passed
    // (whole ms): the first at 0.011, the last at 0.9.
    const double expected[] = {34, 367, 700, 1034, 1367, 1700, 2034, 2367, 2700};
    double firstAt[9] = {};
    for (int ms = 1; ms <= 3000 && !done; ++ms) {
        loop.advance(1);
        for (int k = 0; k < 9; ++k)
            if (firstAt[k] == 0 && reveal->comIndex() > k) firstAt[k] = ms;
    }
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(firstAt[k], expected[k], 1) << "command " << k;
    EXPECT_EQ(done, 1);
    loop.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST_F(RevealFixture, WidthRuleRoundsToTheNearestWholeNumberWithAHairlineFloor) {
    struct Case {
        double width;
        int drawn;
    } cases[] = {{0.3, 0}, {0.5, 1}, {1.49, 1}, {2.5, 3}, {0.1, 0}, {NAN, 0}, {7, 7}};
    // Draw time 0 draws the stroke inside draw, so the width can be read straight after the call.
    // Halves round up, 2.5 to 3, and a width that is not a number becomes 0.
    for (const Case& c : cases) {
        auto r = DrawPath::create();
        r->draw(strokes(1, c.width), brush, 0, nullptr, true, std::nullopt);
        EXPECT_EQ(r->currentDrawWidth, c.drawn) << c.width;
    }
}

TEST_F(RevealFixture, RenderTicksEndAtDrawTimeTimesFrameRate) {
    struct Case {
        double targetTime, fps;
        int lastTick;
    } cases[] = {{2000, 25, 50}, {3000, 25, 75}, {1000, 30, 30}, {20, 25, 1}, {10, 25, 1}};
    for (const Case& c : cases) {
        auto r = DrawPath::create();
        int ended = 0, at = 0;
        auto l = r->addEventListener(DrawPath::ALL_DONE, [&](pv::Event&) { ++ended; });
        r->draw(strokes(500), brush, c.targetTime, nullptr, false, std::nullopt, true);
        loop.advance(100000); // nothing moves but by ticks
        EXPECT_EQ(r->comIndex(), 0);
        // The last tick is the draw time in seconds times the frame rate, 2000 ms at 25 giving 50.
        // 20 ms gives half a tick and 10 ms a quarter, and both take one whole tick. The limit of
        // 200 makes a reveal that never ends fail instead of hanging.
        for (int tick = 1; tick <= 200 && !ended; ++tick) {
            r->tick(c.fps);
            at = tick;
        }
        EXPECT_EQ(at, c.lastTick) << c.targetTime << " ms at " << c.fps;
        EXPECT_EQ(ended, 1);
    }
}

TEST_F(RevealFixture, DrawTimeZeroDrawsEverythingAtOnce) {
    auto hand = Hand::create();
    // This local hides the fixture's record; the brush still refers to the fixture's one.
    auto record = std::make_shared<CustomHand>();
    record->setMD5(CustomHand::DEFAULT_RIGHT);
    hand->setHand(record);
    // Negative, infinite and not-a-number draw times must all act like 0, as no share of the time
    // could be worked out from them.
    for (double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
        // Real time: ends within draw; the hand does not move.
        auto r = DrawPath::create();
        int ended = 0;
        auto l = r->addEventListener(DrawPath::ALL_DONE, [&](pv::Event&) { ++ended; });
        r->draw(strokes(40), brush, bad, hand, false, std::nullopt);
        EXPECT_EQ(r->comIndex(), 40) << bad;
        EXPECT_EQ(ended, 1) << bad;
        EXPECT_EQ(hand->lastPoint(), pv::Point(0, 0));
        // Render mode: drawn within draw, signalled at the first tick.
        auto s = DrawPath::create();
        int sEnded = 0;
        auto sl = s->addEventListener(DrawPath::ALL_DONE, [&](pv::Event&) { ++sEnded; });
        s->draw(strokes(40), brush, bad, hand, false, std::nullopt, true);
        EXPECT_EQ(s->comIndex(), 40);
        EXPECT_EQ(sEnded, 0);
        s->tick(25);
        EXPECT_EQ(sEnded, 1);
        s->tick(25);
        EXPECT_EQ(sEnded, 1);
    }
}

TEST_F(RevealFixture, EmptyListEndsAtOnceOrAtTheFirstTick) {
    reveal->draw(std::make_shared<TidyCommand>(), brush, 3000, nullptr, false, std::nullopt);
    EXPECT_EQ(done, 1);
    auto r = DrawPath::create();
    int ended = 0;
    auto l = r->addEventListener(DrawPath::ALL_DONE, [&](pv::Event&) { ++ended; });
    // Only unstroked commands and no detail: nothing to draw.
    r->draw(strokes(5, 0), brush, 3000, nullptr, false, std::nullopt, true);
    EXPECT_EQ(ended, 0);
    r->tick(25);
    EXPECT_EQ(ended, 1);
}

// The pause has to drop out of the draw time, or the 5000 ms spent in it would end the 3000 ms
// reveal on resuming.
TEST_F(RevealFixture, PauseShiftsTheEndByItsLength) {
    loop.setFrameRate(100);
    reveal->draw(strokes(9), brush, 3000, nullptr, false, std::nullopt);
    loop.advance(1000);
    const int at = reveal->comIndex();
    reveal->pause();
    loop.advance(5000);
    EXPECT_EQ(reveal->comIndex(), at);
    EXPECT_NEAR(reveal->elapsedTime(), 6000, 1); // a pause in progress counts
    reveal->resume();
    EXPECT_NEAR(reveal->elapsedTime(), 1000, 1);
    loop.advance(1600); // 2600 of drawing: not yet at 0.9
    EXPECT_EQ(done, 0);
    // This makes 2710 ms of drawing. The last of nine commands is due at 0.9 of 3000, or 2700, so
    // at 10 ms a frame there is one frame to spare.
    loop.advance(110);
    EXPECT_EQ(done, 1);
}

TEST_F(RevealFixture, LateFrameDrawsOneCommandAndEnds) {
    loop.setFrameRate(0.2); // the first frame comes 5 s after the start
    reveal->draw(strokes(50), brush, 3000, nullptr, false, std::nullopt);
    loop.advance(5000);
    EXPECT_EQ(done, 1);
    // The first frame already lies past the whole draw time, so the reveal ends there with 49 of
    // 50 commands undrawn. A listener to ALL_DONE cannot take it that every stroke is in the
    // container.
    EXPECT_EQ(reveal->comIndex(), 1);
}

TEST_F(RevealFixture, StopSignalsNothingAndKeepsTheStrokes) {
    loop.setFrameRate(100);
    reveal->draw(strokes(9), brush, 1000, nullptr, false, std::nullopt);
    // Half of the draw time: five of the nine commands are due, since 5 / 9 - 0.1 is 0.456 and 6 /
    // 9 - 0.1 is 0.567. That leaves strokes to keep and strokes that must not follow.
    loop.advance(500);
    reveal->stopDrawing();
    const int at = reveal->comIndex();
    loop.advance(2000);
    EXPECT_EQ(reveal->comIndex(), at);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(reveal->container->graphics().empty());
}

TEST_F(RevealFixture, OffsetPlacesTheContainer) {
    reveal->draw(strokes(3), brush, 0, nullptr, false, pv::Point(4, -7));
    // The container moves by the negated offset, which brings the point (4, -7) of the strokes to
    // its parent's origin.
    EXPECT_EQ(reveal->container->x(), -4);
    EXPECT_EQ(reveal->container->y(), 7);
}
