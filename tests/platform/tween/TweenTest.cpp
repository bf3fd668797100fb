/*
 * Checks the easing curves as plain functions of time, then runs tweens on an event loop whose
 * manual clock moves only when a test advances it, so every expected value can be worked out by
 * hand. Tween::to is handed no loop, so each test builds its clock and loop before starting a
 * tween. A tween reaches its value through a getter and a setter, while the target pointer groups
 * tweens for overwriting, killing and counting. The last two tests go through the ways a tween can
 * end and check that neither its own target nor a neighbour is miscounted.
 */
#include "platform/core/EventLoop.h"
#include "platform/tween/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using pv::Ease;
using pv::EventLoop;
using pv::ManualClock;
using pv::Tween;

TEST(Ease, CurvesStartAtBAndEndAtBPlusC) {
    struct Case {
        const char* name;
        pv::EaseFn fn;
        double mid; // value at t = d/2 for b = 0, c = 1
    };
    // Midpoints follow from the formulas: quintOut gives 1 - (1/2)^5 = 31/32, and circOut gives
    // sqrt(1 - 0.5^2). For backOut, with u = -0.5 and s = 1.70158, u^2 x ((s + 1)u + s) + 1 = 0.25
    // x 0.35079 + 1 = 1.0876975.
    const Case cases[] = {
        {"linear", Ease::linear, 0.5},
        {"quadOut", Ease::quadOut, 0.75},
        {"quadInOut", Ease::quadInOut, 0.5},
        {"sineOut", Ease::sineOut, std::sin(M_PI / 4)},
        {"sineInOut", Ease::sineInOut, 0.5},
        {"circOut", Ease::circOut, std::sqrt(0.75)},
        {"quintOut", Ease::quintOut, 1 - 1.0 / 32},
        {"backOut", Ease::backOut, 1.0876975},    // overshoot 1.70158
        {"bounceOut", Ease::bounceOut, 0.765625}, // on the second bounce
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments are time, start, change and duration, so a start of 10 and a change of 5 must
        // end at 15, not at 5.
        EXPECT_NEAR(c.fn(0, 10, 5, 2), 10, 1e-12);
        EXPECT_NEAR(c.fn(2, 10, 5, 2), 15, 1e-12);
        EXPECT_NEAR(c.fn(1, 0, 1, 2), c.mid, 1e-12);
        // Dividing time by duration would give 0/0 here, a NaN; the curve has to return start plus
        // change, 3 + 4, instead.
        EXPECT_DOUBLE_EQ(c.fn(0, 3, 4, 0), 7); // zero duration: at the end
    }
}

TEST(Ease, BackOutOvershoots) {
    double peak = 0;
    // The curve peaks at about 1.10 near i = 58, so sampling 101 points finds a value well above
    // the 1.05 limit before it settles back to 1.
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, Ease::backOut(i, 0, 1, 100));
    EXPECT_GT(peak, 1.05);
}

namespace {
struct Box {
    double x = 0;
    // Both lambdas hold this, so a Box must stay at its address and outlive any tween that uses
    // the property.
    Tween::Property prop(double to) {
        return {[this] { return x; }, [this](double v) { x = v; }, to};
    }
};
} // namespace

TEST(Tween, RunsOnFramesWithDefaultQuadOutAndLandsExactly) {
    ManualClock clock;
    EventLoop loop(clock);
    // At 25 frames a second a frame falls every 40 ms, which makes 520 ms exactly the 13th frame
    // and t exactly 0.52.
    loop.setFrameRate(25);
    Box box;
    bool done = false;
    Tween::to(&box, {box.prop(100)}, {.duration = 1.0, .onComplete = [&] { done = true; }});
    EXPECT_TRUE(Tween::isTweening(&box));
    loop.advance(520); // frame at 520 ms: t = 0.52
    EXPECT_NEAR(box.x, 76.96, 1e-9); // 100 x (1 - 0.48^2)
    EXPECT_FALSE(done);
    // The clock reaches 1020 ms, past the end at 1000. The final value must be exactly 100, with
    // no rounding left over from the curve.
    loop.advance(500);
    EXPECT_DOUBLE_EQ(box.x, 100);
    EXPECT_TRUE(done);
    EXPECT_FALSE(Tween::isTweening(&box));
}

TEST(Tween, DelayReadsStartValueWhenItBegins) {
    ManualClock clock;
    EventLoop loop(clock);
    loop.setFrameRate(50);
    Box box;
    // Start values are read when the delay is over, not in this call. Reading the 0 held now would
    // put the box at 5 halfway through; reading 6 at 500 ms gives 6 + (10 - 6) / 2 = 8.
    Tween::to(&box, {box.prop(10)}, {.duration = 0.2, .delay = 0.5, .ease = Ease::linear});
    loop.advance(300);
    box.x = 6; // moved by someone else before the tween starts
    loop.advance(200); // starts at 500
    EXPECT_DOUBLE_EQ(box.x, 6);
    loop.advance(100);
    EXPECT_NEAR(box.x, 8, 1e-9);
}

TEST(Tween, NewTweenOverwritesUnlessToldNot) {
    ManualClock clock;
    EventLoop loop(clock);
    Box box;
    int completions = 0;
    Tween::to(&box, {box.prop(100)}, {.duration = 1, .onComplete = [&] { ++completions; }});
    loop.advance(200);
    // Overwriting is the default and goes by target, so this call cancels the tween that is 200 ms
    // into its run. The new one starts from wherever the box has got to.
    Tween::to(&box, {box.prop(-5)}, {.duration = 0.5});
    loop.advance(2000);
    EXPECT_DOUBLE_EQ(box.x, -5);
    EXPECT_EQ(completions, 0); // the cancelled tween never completes

    Box y;
    Tween::to(&box, {box.prop(1)}, {.duration = 1});
    // This tween is filed under box but writes to y, which shows that the target pointer and the
    // value written are independent. Had it overwritten the one before, box.x would have stayed at
    // -5.
    Tween::to(&box, {{[&] { return y.x; }, [&](double v) { y.x = v; }, 7}}, {.duration = 0.5, .overwrite = false});
    loop.advance(2000);
    EXPECT_DOUBLE_EQ(box.x, 1);
    EXPECT_DOUBLE_EQ(y.x, 7);
}

TEST(Tween, KillWithCompleteJumpsToTheEnd) {
    ManualClock clock;
    EventLoop loop(clock);
    Box box;
    bool done = false;
    Tween::to(&box, {box.prop(50)}, {.duration = 5, .onComplete = [&] { done = true; }});
    loop.advance(100);
    // No time is advanced after this call, so the end value and onComplete must both be delivered
    // inside it, although 4.9 seconds of the tween remain.
    Tween::killTweensOf(&box, true);
    EXPECT_DOUBLE_EQ(box.x, 50);
    EXPECT_TRUE(done);
    EXPECT_FALSE(Tween::isTweening(&box));
}

TEST(Tween, ZeroDurationCompletesAtOnce) {
    ManualClock clock;
    EventLoop loop(clock);
    Box box;
    bool done = false;
    // An id of 0 means nothing was left running: the setter and onComplete have already been
    // called when the call returns.
    EXPECT_EQ(Tween::to(&box, {box.prop(3)}, {.duration = 0, .onComplete = [&] { done = true; }}), 0u);
    EXPECT_DOUBLE_EQ(box.x, 3);
    EXPECT_TRUE(done);
}

TEST(Tween, ExpiredGuardDropsTheTween) {
    ManualClock clock;
    EventLoop loop(clock);
    int sets = 0;
    auto owner = std::make_shared<int>(0);
    Tween::to(owner.get(), {{[] { return 0.0; }, [&](double) { ++sets; }, 1}},
              {.duration = 1, .guard = std::weak_ptr<const void>(owner)});
    loop.advance(100);
    int before = sets;
    // Without this check the test would also pass for a tween that never ran at all.
    EXPECT_GT(before, 0);
    // This drops the only strong reference, so the guard expires with 900 ms still to go. From
    // here the setter must not be called again, not even for a final value.
    owner.reset();
    loop.advance(2000);
    EXPECT_EQ(sets, before);
}

// isTweening and killTweensOf answer from a count of live tweens per target:
// every way a tween ends must leave the count right.
TEST(Tween, EveryEndLeavesTheTargetNotTweening) {
    ManualClock clock;
    EventLoop loop(clock);
    Box a, b;
    auto guardOwner = std::make_shared<int>(0);
    // Each case ends a's tween in one way. Killing by id has an empty function because the id
    // exists only inside the loop below, where that case is handled by its name.
    struct Case {
        const char* how;
        std::function<void()> end;
    } cases[] = {
        {"runs to its end", [&] { loop.advance(2000); }},
        {"killed by id", [] {}},
        {"killed with its target", [&] { Tween::killTweensOf(&a); }},
        {"completed with its target", [&] { Tween::killTweensOf(&a, true); }},
        {"overwritten by a zero-length tween", [&] { Tween::to(&a, {a.prop(0)}, {.duration = 0}); }},
        {"its guard expired", [&] {
             guardOwner.reset();
             loop.advance(100);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.how);
        Tween::Options o{.duration = 1};
        if (std::string(c.how) == "its guard expired") {
            // The case's lambda captures guardOwner by reference, so its reset releases this new
            // owner, the one the guard watches.
            guardOwner = std::make_shared<int>(0);
            o.guard = std::weak_ptr<const void>(guardOwner);
        }
        uint64_t id = Tween::to(&a, {a.prop(10)}, o);
        // The tween on b is the control: it starts alongside a's and must survive whatever ends
        // a's.
        Tween::to(&b, {b.prop(10)}, {.duration = 1});
        // A zero-length tween that does not overwrite leaves the running one counted.
        Tween::to(&a, {{[] { return 0.0; }, [](double) {}, 1}}, {.duration = 0, .overwrite = false});
        EXPECT_TRUE(Tween::isTweening(&a));
        if (std::string(c.how) == "killed by id") Tween::kill(id);
        c.end();
        EXPECT_FALSE(Tween::isTweening(&a));
        // Only the first case advances far enough, 2000 ms, to finish b's one-second tween; the
        // guard case advances just 100 ms.
        EXPECT_EQ(Tween::isTweening(&b), std::string(c.how) != "runs to its end");
        // Clears b before the next case, so each round starts with no live tweens. In the first
        // case it also checks that killing a target without tweens is harmless to the count.
        Tween::killTweensOf(&b);
        EXPECT_FALSE(Tween::isTweening(&b));
    }
}

// Each target's tweens are kept apart: ending one target's, or one tween by
// its id, leaves every other tween running to its end.
TEST(Tween, EndingOneTargetsTweensLeavesTheOthersRunning) {
    ManualClock clock;
    EventLoop loop(clock);
    struct Case {
        const char* how;
        std::function<void(uint64_t first, uint64_t second)> end;
        bool firstLives, secondLives;
    };
    const Case cases[] = {
        {"its target's tweens killed", [](uint64_t, uint64_t) {}, false, false},
        {"the first killed by id", [](uint64_t first, uint64_t) { Tween::kill(first); }, false, true},
        {"the second killed by id", [](uint64_t, uint64_t second) { Tween::kill(second); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The vector gets its full size at once, because growing it later would move the boxes
        // that the tweens point to.
        std::vector<Box> boxes(5);
        std::vector<uint64_t> ids;
        for (auto& b : boxes) ids.push_back(Tween::to(&b, {b.prop(10)}, {.duration = 1}));
        // A second tween of the middle box, not overwriting the first.
        Box& middle = boxes[2];
        double other = 0;
        const uint64_t second = Tween::to(&middle, {{[&] { return other; }, [&](double v) { other = v; }, 7}},
                                          {.duration = 1, .overwrite = false});
        // The first case needs the middle box, which is created anew in each round, so it is
        // handled here and its lambda stays unused.
        if (std::string(c.how) == "its target's tweens killed")
            Tween::killTweensOf(&middle);
        else
            c.end(ids[2], second);
        EXPECT_EQ(Tween::isLive(ids[2]), c.firstLives);
        EXPECT_EQ(Tween::isLive(second), c.secondLives);
        EXPECT_EQ(Tween::isTweening(&middle), c.firstLives || c.secondLives);
        for (int i : {0, 1, 3, 4}) EXPECT_TRUE(Tween::isLive(ids[std::size_t(i)]));
        // Running every surviving tween to its end also means none is left holding references to
        // this round's boxes and to other.
        loop.advance(2000);
        for (int i : {0, 1, 3, 4}) EXPECT_EQ(boxes[std::size_t(i)].x, 10);
        // Nothing was advanced before the kill, so a killed tween leaves its value at the initial
        // 0 rather than somewhere on the way.
        EXPECT_EQ(middle.x, c.firstLives ? 10 : 0);
        EXPECT_EQ(other, c.secondLives ? 7 : 0);
        for (uint64_t id : ids) EXPECT_FALSE(Tween::isLive(id));
        EXPECT_FALSE(Tween::isLive(second));
    }
}
