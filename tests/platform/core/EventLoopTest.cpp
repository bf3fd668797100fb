/*
 * Checks when and in what order a loop runs timeouts, intervals, frames, posted work and deferred
 * releases, and how Timer behaves on top of it. Most tests use a ManualClock, which advance()
 * moves through simulated time, so exact times can be compared without sleeping. The clock is
 * declared before the loop because the loop holds on to it and has to be destroyed first. Timer
 * and releaseLater are given no loop; they work with the one alive at the time.
 */
#include "platform/core/EventLoop.h"
#include "platform/core/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using pv::EventLoop;
using pv::ManualClock;

TEST(EventLoop, TimeoutsFireInTimeOrderAtTheirOwnTime) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<std::pair<std::string, double>> fired;
    loop.setTimeout([&] { fired.push_back({"b", clock.nowMs()}); }, 200);
    loop.setTimeout([&] { fired.push_back({"a", clock.nowMs()}); }, 100);
    loop.setTimeout([&] { fired.push_back({"c", clock.nowMs()}); }, 200); // same time: registration order
    loop.advance(150);
    ASSERT_EQ(fired.size(), 1u);
    // One big step still runs b and c at 200, not at the end of the step, and leaves the clock at
    // 150 + 30750 = 30900.
    loop.advance(30750);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<std::string, double>{"a", 100}));
    EXPECT_EQ(fired[1], (std::pair<std::string, double>{"b", 200}));
    EXPECT_EQ(fired[2], (std::pair<std::string, double>{"c", 200}));
    EXPECT_DOUBLE_EQ(clock.nowMs(), 30900);
}

TEST(EventLoop, HandlesAreNonZeroAndClearStopsATimeout) {
    ManualClock clock;
    EventLoop loop(clock);
    int count = 0;
    uint32_t h = loop.setTimeout([&] { ++count; }, 10);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(loop.isPending(h));
    loop.clearTimeout(h);
    loop.clearTimeout(0); // clearing "none" is harmless
    loop.advance(100);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(loop.isPending(h));
}

TEST(EventLoop, IntervalRepeatsWithoutDriftAndCanClearItself) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<double> at;
    // Declared before setInterval because the callback captures it by reference and reads it only
    // when it runs, after the assignment.
    uint32_t h = 0;
    h = loop.setInterval([&] {
        at.push_back(clock.nowMs());
        if (at.size() == 4) loop.clearInterval(h);
    }, 30);
    loop.advance(1000);
    // The fourth call clears the interval from inside its own callback, so the remaining 880 ms
    // add nothing.
    EXPECT_EQ(at, (std::vector<double>{30, 60, 90, 120}));
}

TEST(EventLoop, TimeoutScheduledFromACallbackRunsWithinTheSameAdvance) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<double> at;
    loop.setTimeout([&] {
        at.push_back(clock.nowMs());
        // Counted from the time of the outer callback: 40 + 2 = 42, which still lies inside the 50
        // ms being advanced.
        loop.setTimeout([&] { at.push_back(clock.nowMs()); }, 2);
    }, 40);
    loop.advance(50);
    EXPECT_EQ(at, (std::vector<double>{40, 42}));
}

TEST(EventLoop, FramesRunAtTheFrameRateAndStopWhenTheHandleGoes) {
    ManualClock clock;
    EventLoop loop(clock);
    // 25 frames a second is one every 40 ms: 1000 ms gives 25 frames, and three more end at 1000 +
    // 3 * 40 = 1120.
    loop.setFrameRate(25);
    int frames = 0;
    {
        auto c = loop.addFrameCallback([&] { ++frames; });
        loop.advance(1000);
        EXPECT_EQ(frames, 25);
        loop.runFrames(3);
        EXPECT_EQ(frames, 28);
        EXPECT_DOUBLE_EQ(clock.nowMs(), 1120);
    }
    // The handle went with the block, so these five frames find no callback to run.
    loop.runFrames(5);
    EXPECT_EQ(frames, 28);
}

namespace {
// Moves only when the test steps it, but is not a ManualClock: the loop
// paces frames by reading it, as it does a real clock.
class SteppedClock final : public pv::Clock {
public:
    double nowMs() const override { return now; }
    double epochMs() const override { return now; }
    double now = 0;
};
} // namespace

TEST(EventLoop, AfterAStallFramesResumeOneIntervalApartWithoutCatchingUp) {
    SteppedClock clock;
    EventLoop loop(clock);
    loop.setFrameRate(25); // first frame due at 40
    std::vector<double> at;
    auto c = loop.addFrameCallback([&] { at.push_back(clock.now); });
    // 5 ms per turn, with one stall from 100 to 600.
    ASSERT_TRUE(loop.runUntil([&] {
        // The condition also drives the clock: each check adds 5 ms, except that 100 jumps to 600.
        // It ends just past 730, after the frame at 720 and before the one due at 760.
        clock.now = clock.now == 100 ? 600 : clock.now + 5;
        return clock.now > 730;
    }, 10000));
    auto stall = std::find(at.begin(), at.end(), 600.0);
    ASSERT_NE(stall, at.end()) << "no frame as soon as the stall ends";
    // The frame due at 120 falls inside the stall, so 80 is the last one before it.
    EXPECT_EQ(std::vector<double>(at.begin(), stall), (std::vector<double>{40, 80}));
    // No catching up on the missed frames: then on the interval from the stall.
    auto resumed = std::find_if(stall, at.end(), [](double t) { return t >= 640; });
    // Besides the frame at 600, at most one more may come before 640, where the regular 40 ms
    // spacing has to hold again.
    EXPECT_LE(resumed - stall, 2);
    EXPECT_EQ(std::vector<double>(resumed, at.end()), (std::vector<double>{640, 680, 720}));
}

TEST(EventLoop, PostedWorkFromAnotherThreadRunsOnTheLoop) {
    ManualClock clock;
    EventLoop loop(clock);
    bool ran = false;
    std::thread t([&] { loop.post([&] { ran = true; }); });
    // Joining first means the work is already queued when the loop runs, and ran is written on
    // this thread, not on the posting one.
    t.join();
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 1000));
}

TEST(EventLoop, ReleaseLaterKeepsAnObjectUntilTheNextTurn) {
    // Reports its destruction through a reference to a variable outside, so the test can look
    // after the object is gone.
    struct Flag {
        bool& gone;
        ~Flag() { gone = true; }
    };
    bool gone = false;
    EventLoop::releaseLater(std::unique_ptr<Flag>(new Flag{gone}));
    EXPECT_TRUE(gone); // no loop: at once
    ManualClock clock;
    EventLoop loop(clock);
    gone = false;
    EventLoop::releaseLater(std::unique_ptr<Flag>(new Flag{gone}));
    EXPECT_FALSE(gone);
    loop.processPending();
    EXPECT_TRUE(gone);
}

TEST(EventLoop, CurrentIsTheInnermostLoop) {
    ManualClock clock;
    EventLoop outer(clock);
    EXPECT_EQ(&EventLoop::current(), &outer);
    {
        EventLoop inner(clock);
        EXPECT_EQ(&EventLoop::current(), &inner);
    }
    // Destroying the inner loop makes the outer one current again.
    EXPECT_EQ(&EventLoop::current(), &outer);
}

TEST(Timer, TicksThenCompletesAfterRepeatCount) {
    ManualClock clock;
    EventLoop loop(clock);
    pv::Timer timer(100, 3);
    std::vector<std::string> log;
    auto a = timer.addEventListener(pv::Timer::TIMER, [&](pv::Event&) { log.push_back("tick" + std::to_string(timer.currentCount())); });
    auto b = timer.addEventListener(pv::Timer::TIMER_COMPLETE, [&](pv::Event&) { log.push_back("done"); });
    timer.start();
    loop.advance(1000);
    // The count is raised before TIMER is heard, hence tick1 and not tick0. 1000 ms has room for
    // ten ticks, but the repeat count ends the run at three, and completion follows the last tick.
    EXPECT_EQ(log, (std::vector<std::string>{"tick1", "tick2", "tick3", "done"}));
    EXPECT_FALSE(timer.running());
    timer.start(); // already complete: stays stopped
    EXPECT_FALSE(timer.running());
    // Takes the count back to 0, so that start() works again and the next tick makes it 1.
    timer.reset();
    timer.start();
    loop.advance(100);
    EXPECT_EQ(timer.currentCount(), 1);
}

TEST(Timer, StopKeepsCountAndDestructionCancels) {
    ManualClock clock;
    EventLoop loop(clock);
    int ticks = 0;
    {
        pv::Timer timer(50);
        auto c = timer.addEventListener(pv::Timer::TIMER, [&](pv::Event&) { ++ticks; });
        timer.start();
        loop.advance(120);
        timer.stop();
        loop.advance(500);
        // 120 ms at 50 ms a tick gives ticks at 50 and 100; the 500 ms after stop() add none.
        EXPECT_EQ(ticks, 2);
        EXPECT_EQ(timer.currentCount(), 2);
        // Leaves a tick pending for the destructor to cancel. If it stayed in the loop, it would
        // call into a destroyed timer.
        timer.start();
    }
    loop.advance(500);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}
