/*
 * Tests the tween that moves a property to its end value through read and write callbacks, stepped
 * by render ticks or by its own timer. A target is added first, then onComplete is set, then start
 * is called with a duration and an optional hold. Completion must come once, with the value
 * exactly at its end.
 */
#include "app/drawing/DrawTween.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

struct Tween : ::testing::Test {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    DrawTween tween;
    double value = 0;
    int completions = 0;

    // Both callbacks ignore the property name and work on value, so a second move starts from
    // wherever the last one left it.
    void moveTo(double end, double duration, bool render, double hold = 0) {
        DrawTweenObject o;
        o.read = [this](const std::string&) { return value; };
        o.write = [this](const std::string&, double v) { value = v; };
        o.endValues = {{"x", end}};
        tween.addTween(std::move(o));
        tween.onComplete = [this] { ++completions; };
        tween.start(duration, render, hold);
    }
};

} // namespace

TEST_F(Tween, RenderStepsMoveByTheShareOfTheDistanceStillToGo) {
    moveTo(1000, 1000, true);
    // The numbers fit an eased share of (1 - cos(pi * t)) / 2 applied to the distance still left,
    // not to the whole distance. Tick 1 has t = 0.04 and moves 3.9426; tick 2 has a share of
    // 0.0157 and adds 0.0157 * 996.06 = 15.6465, giving 19.5891.
    std::map<int, double> expected{{1, 3.9426}, {2, 19.5891}, {5, 197.2661}, {10, 796.4319}, {25, 1000}};
    for (int tick = 1; tick <= 25; ++tick) {
        bool running = tween.tick(25);
        if (auto it = expected.find(tick); it != expected.end()) {
            EXPECT_NEAR(value, it->second, 1e-4) << "tick " << tick;
        }
        EXPECT_EQ(running, tick < 25) << tick;
        EXPECT_EQ(completions, tick < 25 ? 0 : 1) << tick;
    }
    EXPECT_FALSE(tween.tick(25));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(value, 1000);
}

TEST_F(Tween, RealTimeStepsEvery30MsAndJumpsAtTheFirstStep) {
    struct Case {
        double duration;
        int doneAtStep;
    } cases[] = {{1000, 34}, {0, 1}, {150, 7}};
    for (const Case& c : cases) {
        value = 0;
        completions = 0;
        moveTo(100, c.duration, false);
        int step = 0;
        while (completions == 0 && step < 100) {
            loop.advance(30);
            ++step;
        }
        EXPECT_EQ(step, c.doneAtStep) << c.duration;
        EXPECT_EQ(value, 100);
        EXPECT_FALSE(tween.timerRunning());
        loop.advance(300);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(Tween, AHoldComesFirstAndShortMovesTake200Ms) {
    moveTo(100, 150, true, 500);
    int firstMove = 0, done = 0;
    for (int tick = 1; tick <= 30 && done == 0; ++tick) {
        tween.tick(25);
        if (value != 0 && firstMove == 0) firstMove = tick;
        if (completions == 1) done = tick;
    }
    // A tick is 40 ms, so the 500 ms hold is over at tick 13. The move ends at 700 ms, reached by
    // tick 18; unstretched it would end at 650, by tick 17.
    EXPECT_EQ(firstMove, 13);
    EXPECT_EQ(done, 18);
}

TEST_F(Tween, APauseLongerThanTheRestCompletesAtTheNextStep) {
    moveTo(100, 1000, false);
    loop.advance(300);
    tween.pause();
    double held = value;
    loop.advance(2000);
    EXPECT_EQ(value, held);
    EXPECT_EQ(completions, 0);
    // The paused time counts as elapsed here: 2300 ms have passed of 1000, so the next step goes
    // straight to the end.
    tween.resume();
    loop.advance(30);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(value, 100);
}

TEST_F(Tween, TimesThatAreNotNumbersStillComplete) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        completions = 0;
        moveTo(5, bad, true, bad);
        tween.tick(25);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(value, 5);
    }
}

TEST_F(Tween, ClearWithDropLeavesNoTimerAndNoCompletion) {
    moveTo(100, 1000, false);
    loop.advance(60);
    tween.clear(true);
    loop.advance(2000);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(tween.timerRunning());
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(Tween, ACompletionMayStartTheNextMove) {
    DrawTweenObject o;
    o.read = [this](const std::string&) { return value; };
    o.write = [this](const std::string&, double v) { value = v; };
    o.endValues = {{"x", 10}};
    tween.addTween(o);
    tween.onComplete = [this, o] {
        ++completions;
        tween.addTween(o);
        tween.onComplete = [this] { ++completions; };
        tween.start(200, true);
    };
    tween.start(0, true);
    // True because the completion has already started the next move within this tick. That move
    // takes 200 ms, or five ticks of 40.
    EXPECT_TRUE(tween.tick(25));
    EXPECT_EQ(completions, 1);
    for (int i = 0; i < 5; ++i) tween.tick(25);
    EXPECT_EQ(completions, 2);
}
