/*
 * Checks how a run moves from element to element, in render mode, where tick() makes each step,
 * and in real time, where the loop's clock drives it; the second argument of run() chooses between
 * them. The canvas is paused() while it holds or moves between draws, so a change to not paused
 * marks the start of a draw and FINISHED_DRAWING its end. The fixture notes both as tick numbers.
 * A pause() by the user is also kept in DrawGlobals::isCanvasPaused. Where one canvas is run
 * again, the test first returns it to edit mode.
 */
#include "CanvasHarness.h"

#include "app/soundTools/BackingTrack.h"
#include "support/LogCapture.h"

#include <cmath>
#include <limits>

namespace {

struct Run : ::testing::Test, CanvasHarness {
    // Tick numbers at which each element's draw started and ended.
    std::vector<int> starts, ends;
    // 0 means not finished, which works because ticks count from 1. A test that renders a second
    // time must set it back to 0, or render() returns without a single tick.
    int finishedAt = 0;
    int ticks = 0;

    // Listens only to the elements already on the canvas, so it has to be called after the last
    // add().
    void watchDraws() {
        for (int i = 0; i < canvas->elementCount(); ++i)
            listening.push_back(canvas->getDrawImageAtIndex(i)->addEventListener(
                DrawImage::FINISHED_DRAWING, [this](pv::Event&) { ends.push_back(ticks); }));
        listening.push_back(canvas->addEventListener(DrawCanvas::FINISHED_RUN, [this](pv::Event&) {
            if (finishedAt == 0) finishedAt = ticks;
        }));
    }
    // Ticks until the run finishes (or a bound), noting when draws start.
    void render(int maxTicks = 2000) {
        bool wasPaused = canvas->paused();
        for (ticks = 1; ticks <= maxTicks && finishedAt == 0; ++ticks) {
            canvas->tick();
            // The last condition keeps a canvas that stops being paused on the finishing tick from
            // being noted as one more start.
            if (wasPaused && !canvas->paused() && finishedAt == 0) starts.push_back(ticks);
            wasPaused = canvas->paused();
        }
    }
    void threeElements() {
        // The timeline tests need exact tick numbers, which a GIF's draw time gives and a
        // drawing's reveal, ending a little early, would not.
        for (int i = 0; i < 3; ++i) add(gif(3000, 500, 1000));
        watchDraws();
    }
};

} // namespace

TEST_F(Run, RenderFramesFollowTheTimeline) {
    threeElements();
    ASSERT_TRUE(canvas->run(false, true, false));
    render();
    // A tick stands for 40 ms, so the 3000 ms draw takes 75 ticks, from 1 to 76. The hold of 500
    // ms and the move of 1000 ms make 37.5 ticks: the next draw starts 37 ticks on, at 113, and
    // the run ends 38 ticks after the last draw, at 338.
    EXPECT_EQ(starts, (std::vector<int>{1, 113, 225}));
    EXPECT_EQ(ends, (std::vector<int>{76, 188, 300}));
    EXPECT_EQ(finishedAt, 338);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
    // Ticks after the end must not signal it a second time.
    for (int i = 0; i < 100; ++i) canvas->tick();
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
    EXPECT_FALSE(canvas->hand->showing());
}

TEST_F(Run, ARenderGivesTheSameFramesAfterARealTimePlay) {
    threeElements();
    canvas->run(false, true, false);
    render();
    auto firstStarts = starts, firstEnds = ends;
    int firstFinish = finishedAt;
    canvas->setEditMode(true);
    canvas->setSlowMode(false);
    canvas->run(false, false, false);
    for (int i = 0; i < 1000 && count(DrawCanvas::FINISHED_RUN) < 2; ++i) loop.runFrames(1);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 2);
    canvas->setEditMode(true);
    // The listeners also noted the real-time draws in ends, and finishedAt still holds the first
    // render's value, so all three are reset before rendering again.
    starts.clear();
    ends.clear();
    finishedAt = 0;
    canvas->run(false, true, false);
    render();
    EXPECT_EQ(starts, firstStarts);
    EXPECT_EQ(ends, firstEnds);
    EXPECT_EQ(finishedAt, firstFinish);
}

TEST_F(Run, EndOfTheRunByZoomAtEndAndLastPause) {
    // In render mode the 1000 ms move is 25 ticks, and with the 500 ms pause 38, even without the
    // closing zoom. In real time the 30 ms steps reach 1000 ms at step 34, and 34 + 16 = 50 steps
    // make 1500 ms. With neither zoom nor pause, a real-time run ends in the same step as its last
    // draw.
    struct Case {
        bool zoomAtEnd;
        bool render;
        double lastPause;
        int ticksAfterLastDraw; // render: ticks; real time: 30 ms steps, -1 at once
    } cases[] = {
        {true, true, 500, 38}, {false, true, 0, 25}, {false, true, 500, 38}, {false, false, 0, -1},
        {false, false, 500, 34 + 16}, {true, false, 0, 34},
    };
    for (const Case& c : cases) {
        canvas->clear();
        events.clear();
        canvas->drawOptions.zoomAtEnd = c.zoomAtEnd;
        // A draw time of 0 ends the draw within the first steps, so the count below covers only
        // what follows it.
        auto* e = add(record(0, c.lastPause, 1000));
        int finishedDraws = 0;
        auto l = e->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++finishedDraws; });
        canvas->run(false, c.render, false);
        int steps = 0;
        if (c.render) {
            for (int i = 0; i < 3 && finishedDraws == 0; ++i) canvas->tick();
            ASSERT_EQ(finishedDraws, 1);
            while (count(DrawCanvas::FINISHED_RUN) == 0 && steps < 200) {
                canvas->tick();
                ++steps;
            }
        } else {
            loop.advance(30);
            ASSERT_EQ(finishedDraws, 1);
            if (count(DrawCanvas::FINISHED_RUN) == 1) steps = -1;
            while (count(DrawCanvas::FINISHED_RUN) == 0 && steps < 200) {
                loop.advance(30);
                ++steps;
            }
        }
        EXPECT_EQ(steps, c.ticksAfterLastDraw) << c.zoomAtEnd << c.render << c.lastPause;
        EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
        canvas->setEditMode(true);
        canvas->setSlowMode(false);
    }
}

TEST_F(Run, ZoomAtEndWithNothingToFitStillFinishes) {
    auto r = record(0, 0, 0);
    r->drawingXML = nullptr;
    auto* e = add(r, false);
    EXPECT_EQ(e->trueWidth(), 0);
    canvas->drawOptions.zoomAtEnd = true;
    canvas->run(false, true, false);
    int i = 0;
    for (; i < 200 && count(DrawCanvas::FINISHED_RUN) == 0; ++i) canvas->tick();
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
    // The record has no picture, pause or move time, and still the end takes at least 25 ticks,
    // which is 1000 ms.
    EXPECT_GE(i, 25);
}

TEST_F(Run, RealTimeMovesEndAtTheNextElementsPlace) {
    // The reveal ends a little early; the move is sized to the place anyway.
    add(record(1000, 500, 1000));
    add(record(1000, 500, 1000));
    canvas->run(false, false, false);
    loop.advance(30); // the first jump
    // Lateness: time passes before the draw can end.
    double start = canvas->startTime;
    bool secondStarted = false;
    double at = 0;
    for (int i = 0; i < 400 && !secondStarted; ++i) {
        loop.runFrames(1);
        // The index alone is not enough: it already points to the next element while the move
        // toward it is under way and the canvas is paused.
        if (canvas->runDrawIndex == 1 && !canvas->paused()) {
            secondStarted = true;
            at = clock.nowMs() - start;
        }
    }
    ASSERT_TRUE(secondStarted);
    // The second element's place is 2500 ms: the move ends there, within
    // one 30 ms tween step and one frame.
    EXPECT_NEAR(at, 2500, 30 + 17);
}

TEST_F(Run, ARunWithoutDrawingIsRefusedAndAnEmptyCanvasSignalsNothing) {
    testing_support::LogCapture log;
    add(record(1000));
    // With the third argument set the run is refused, and the canvas stays in edit mode.
    EXPECT_FALSE(canvas->run(false, true, true));
    EXPECT_TRUE(canvas->editMode());
    canvas->clear();
    // An empty canvas accepts the run but sends no FINISHED_RUN, so a caller cannot wait for that
    // event here.
    EXPECT_TRUE(canvas->run(false, true, false));
    for (int i = 0; i < 100; ++i) canvas->tick();
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 0);
}

TEST_F(Run, NextAndPreviousRedrawAndRestartTheClock) {
    for (int i = 0; i < 3; ++i) add(record(1000, 500, 1000));
    canvas->run(false, false, false);
    loop.advance(30);
    ASSERT_EQ(canvas->runDrawIndex, 0);
    canvas->moveForward();
    EXPECT_EQ(canvas->runDrawIndex, 1);
    loop.advance(30);
    EXPECT_FALSE(canvas->paused());
    // The second element's place is 1000 + 500 + 1000 = 2500 ms. Only about 60 ms have really
    // passed, so the jump must have set startTime back to match; the tolerance covers one 30 ms
    // step.
    EXPECT_NEAR(clock.nowMs() - canvas->startTime, 2500, 31);
    canvas->moveBack();
    EXPECT_EQ(canvas->runDrawIndex, 0);
    EXPECT_FALSE(canvas->getDrawImageAtIndex(1)->originalDrawing && canvas->getDrawImageAtIndex(1)->originalDrawing->visible());
    loop.advance(30);
    EXPECT_FALSE(canvas->paused());
    EXPECT_NEAR(clock.nowMs() - canvas->startTime, 0, 31);
    // From the first of three elements, the third step goes beyond the last one, and the run must
    // still reach its end.
    canvas->moveForward();
    canvas->moveForward();
    canvas->moveForward();
    for (int i = 0; i < 200 && count(DrawCanvas::FINISHED_RUN) == 0; ++i) loop.advance(30);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
}

TEST_F(Run, PlayFromAnElementShowsTheEarlierOnesComplete) {
    for (int i = 0; i < 5; ++i) add(record(1000, 500, 1000));
    auto* fourth = canvas->getDrawImageAtIndex(3);
    canvas->run(false, false, false, fourth);
    EXPECT_EQ(canvas->runDrawIndex, 3);
    loop.advance(30);
    EXPECT_FALSE(canvas->paused());
    // Starting in the middle sets the clock as if the earlier elements had been played, so the
    // time since startTime equals the fourth one's place.
    EXPECT_NEAR(clock.nowMs() - canvas->startTime, canvas->timeTo(fourth), 31);
    EXPECT_EQ(canvas->runFrom, nullptr);
}

TEST_F(Run, PauseKeepsTheDrawAndResumeRebasesTheClock) {
    add(record(2000, 500, 1000));
    add(record(1000, 500, 1000));
    canvas->run(false, false, false);
    loop.advance(30);
    loop.runFrames(30);
    canvas->pause();
    EXPECT_TRUE(DrawGlobals::isCanvasPaused);
    double elapsed = canvas->getDrawImageAtIndex(0)->elapsedTime();
    // Ten seconds pass during the pause, and none of them may count toward the draw.
    loop.advance(10000);
    canvas->resume();
    EXPECT_NEAR(canvas->getDrawImageAtIndex(0)->elapsedTime(), elapsed, 1e-6);
    EXPECT_FALSE(DrawGlobals::isCanvasPaused);
    // The clock restarts at the moment of resuming, as the first element's place is 0, while the
    // draw keeps the time it had already used.
    EXPECT_NEAR(clock.nowMs() - canvas->startTime, 0, 1);
    for (int i = 0; i < 600 && count(DrawCanvas::FINISHED_RUN) == 0; ++i) loop.runFrames(1);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
}

TEST_F(Run, EndingARunLeavesNoTimerAndEveryElementComplete) {
    for (int i = 0; i < 3; ++i) add(record(1000, 500, 1000));
    // Taken after the elements are added, so that timers already pending are not counted against
    // the run.
    size_t before = loop.pendingTimers();
    canvas->run(false, false, false);
    loop.advance(500);
    canvas->setEditMode(true);
    loop.advance(5000);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 0);
    EXPECT_EQ(loop.pendingTimers(), before);
    EXPECT_FALSE(canvas->hand->showing());
    for (int i = 0; i < 3; ++i) {
        auto* e = canvas->getDrawImageAtIndex(i);
        EXPECT_TRUE(e->originalDrawing && e->originalDrawing->visible());
        EXPECT_FALSE(e->mask());
    }
}

TEST_F(Run, AResizeDuringAMoveKeepsThePendingDraw) {
    for (bool userPause : {false, true}) {
        canvas->clear();
        events.clear();
        // The round before left the width at 800, so it is set back for both rounds to resize in
        // the same way.
        canvas->setWidth(1024);
        add(record(0, 500, 1000));
        auto* second = add(record(300, 0, 1000));
        int secondEnded = 0;
        auto l = second->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++secondEnded; });
        canvas->run(false, false, false);
        // The hold ends after 500 ms, so 630 ms in, the 1000 ms move is still under way and the
        // second draw is waiting for it.
        loop.advance(30 + 600); // the first draws at once; the hold, then the move toward the second
        ASSERT_EQ(canvas->runDrawIndex, 1);
        ASSERT_TRUE(canvas->paused());
        if (userPause) canvas->pause();
        canvas->setWidth(800);
        if (userPause) canvas->resume();
        for (int i = 0; i < 600 && count(DrawCanvas::FINISHED_RUN) == 0; ++i) loop.runFrames(1);
        EXPECT_EQ(secondEnded, 1) << userPause;
        EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1) << userPause;
        canvas->setEditMode(true);
    }
}
