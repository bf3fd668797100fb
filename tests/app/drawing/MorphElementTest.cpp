/*
 * Checks morphing at two levels: the list functions, called directly on hand-made stroke lists,
 * and whole morphs played on a canvas from one drawing to another. The fixture adds the source
 * first, because the target refers to it by element id, and then ticks until the target's morph
 * runs. From there a tick in render mode is one step of 40 ms, so shape and place can be predicted
 * from step / N, where N is the draw time divided by 40.
 */
#include "CanvasHarness.h"

#include "app/drawing/MorphElement.h"

#include <cmath>

namespace {

TidyCommand list(std::vector<int32_t> commands, std::vector<double> data, double w = 1) {
    TidyCommand t;
    t.commands = std::move(commands);
    t.data = std::move(data);
    // Widths run parallel to the commands, one entry each, so the list has to be sized after the
    // commands are in place.
    t.line_width.assign(t.commands.size(), w);
    return t;
}

// A drawing of stroked outlines at a place.
std::shared_ptr<ElementProperties> outlined(double w, double h, double x, double y, double draw = 1000) {
    auto r = ElementHarness::drawing("<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                                         "\" fill=\"none\" stroke=\"black\" stroke-width=\"2\"/>" + pathOf(6),
                                     draw);
    r->currentPos = {x, y};
    return r;
}

struct Morph : ::testing::Test, CanvasHarness {
    DrawImage* source = nullptr;
    DrawImage* target = nullptr;
    int ended = 0;
    pv::Connection l;

    // The source sits at x 100 and the target at x 500, which is where the 100 + share * 400 in
    // the position checks comes from. Only the target's end is counted in ended.
    void twoElements(double draw, bool removeOld = true) {
        source = add(outlined(100, 100, 100, 100));
        auto r = outlined(200, 50, 500, 300, draw);
        r->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
        r->morphFromID = source->properties->elementID;
        r->morphRemoveOld = removeOld;
        target = add(r);
        l = target->addEventListener(DrawImage::FINISHED_DRAWING, [this](pv::Event&) { ++ended; });
    }
    // Runs in render mode until the target's draw starts.
    void startTargetDraw() {
        canvas->run(false, true, false);
        // Stops before the morph has taken a step, so the caller's next tick is step 1. It also
        // stops when the draw has already ended, and after 500 ticks, so a morph that does not
        // start fails a check instead of hanging.
        for (int i = 0; i < 500 && !(target->morph && target->morph->running()) && ended == 0; ++i) canvas->tick();
    }
};

} // namespace

TEST(MorphLists, LinesBecomeCurvesAndShortListsRepeatTheirFirstCurve) {
    auto src = list({1, 3, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6});
    TidyCommand n = MorphElement::normalised(src, 5);
    EXPECT_EQ(n.commands, (std::vector<int32_t>{1, 3, 1, 3, 1, 3, 1, 3, 1, 3}));
    EXPECT_EQ(n.data, (std::vector<double>{0, 0, 1, 1, 2, 2,  // the first stroke
                                           2, 2, 3, 3, 4, 4,  // split off the first
                                           4, 4, 5, 5, 6, 6,  //
                                           0, 0, 1, 1, 2, 2,  // the first curve again, on the first stroke
                                           2, 2, 1, 1, 2, 2})); // and again, from that stroke's end
    // A line turns into a curve whose control point lies on its end point: (7, 8) appears twice.
    auto lines = MorphElement::asCurves(list({1, 2}, {0, 0, 7, 8}));
    EXPECT_EQ(lines.commands, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(lines.data, (std::vector<double>{0, 0, 7, 8, 7, 8}));
    // Without a curve there is nothing to repeat, so the list stays at its two moves although four
    // were asked for.
    auto noCurves = MorphElement::normalised(list({1, 1}, {0, 0, 1, 1}), 4);
    EXPECT_EQ(noCurves.commands, (std::vector<int32_t>{1, 1}));
}

TEST(MorphLists, ACutListIsReadOnlyAsFarAsItsData) {
    // The move takes 2 numbers and the first curve 4, which uses up all 6; the second curve has
    // none left and is dropped.
    auto cut = list({1, 3, 3}, {0, 0, 1, 1, 2, 2});
    auto n = MorphElement::asCurves(cut);
    EXPECT_EQ(n.commands.size(), 2u);
}

TEST_F(Morph, ADrawTimeOf0MorphsOver50Ms) {
    twoElements(0);
    startTargetDraw();
    ASSERT_TRUE(target->morph && target->morph->running());
    // 50 ms / 40 ms gives N = 1.25, so step 1 stands at 1 / 1.25 = 0.8 of the way, x = 420.
    canvas->tick();
    EXPECT_EQ(target->morph->steps(), 1);
    // N = 1.25: the shape complete, position at 80 %.
    const auto& out = target->morph->output();
    const auto& to = target->morph->targetList();
    ASSERT_FALSE(out.data.empty());
    for (size_t i = 0; i < out.data.size() && i < to.data.size(); ++i) EXPECT_NEAR(out.data[i], to.data[i], 1e-9);
    EXPECT_NEAR(target->morph->positionContainer()->x(), 100 + 0.8 * 400, 1e-9);
    EXPECT_EQ(ended, 0);
    canvas->tick();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(target->morph->running());
    EXPECT_TRUE(target->originalDrawing->visible());
    EXPECT_FALSE(source->visible());
}

TEST_F(Morph, StepsFollowTheTimeAndTheSourceStaysWhenAsked) {
    twoElements(500, false);
    startTargetDraw();
    int steps = 0;
    // The limit of 100 keeps a morph that does not end from looping forever; the step count below
    // would then fail.
    while (ended == 0 && steps < 100) {
        canvas->tick();
        ++steps;
        if (ended == 0) {
            // At step 12 of N = 12.5 the shape is complete while the place is at 96 %.
            if (steps == 12) {
                EXPECT_NEAR(target->morph->positionContainer()->x(), 100 + 0.96 * 400, 1e-9);
            }
            EXPECT_TRUE(source->visible());
        }
    }
    // 500 / 40 = 12.5: step 12 is still inside the morph at 12 / 12.5 = 0.96, and step 13 is the
    // first one past N, which ends it.
    EXPECT_EQ(steps, 13);
    EXPECT_TRUE(source->visible());
    EXPECT_EQ(target->morph->positionContainer(), nullptr);
}

TEST_F(Morph, ASourceThatIsItselfDrawsNormally) {
    twoElements(500);
    // Overwrites the id set by twoElements, so the target now names itself as its source.
    target->properties->morphFromID = target->properties->elementID;
    startTargetDraw();
    EXPECT_FALSE(target->morph && target->morph->running());
    // Either the ordinary reveal is under way or it has already finished; both show that the morph
    // was passed over.
    EXPECT_TRUE(target->reveal() != nullptr || ended == 1);
    for (int i = 0; i < 50 && ended == 0; ++i) canvas->tick();
    EXPECT_EQ(ended, 1);
}

TEST_F(Morph, ASideWithoutAStrokeListEndsTheMorph) {
    auto gifSource = add(gif(500));
    auto r = outlined(200, 50, 500, 300);
    r->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    r->morphFromID = gifSource->properties->elementID;
    target = add(r);
    l = target->addEventListener(DrawImage::FINISHED_DRAWING, [this](pv::Event&) { ++ended; });
    canvas->run(false, true, false);
    // Waits for the end of the run rather than of the drawing, so a second finish event from the
    // target would still be counted.
    for (int i = 0; i < 500 && count(DrawCanvas::FINISHED_RUN) == 0; ++i) canvas->tick();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(count(DrawCanvas::FINISHED_RUN), 1);
}

TEST_F(Morph, RealTimeStepsAreDueOnTheClockNotPerFrame) {
    twoElements(1000);
    loop.setFrameRate(60);
    canvas->run(false, false, false);
    for (int i = 0; i < 2000 && !(target->morph && target->morph->running()); ++i) loop.runFrames(1);
    ASSERT_TRUE(target->morph->running());
    double started = clock.nowMs();
    while (ended == 0 && clock.nowMs() - started < 5000) loop.runFrames(1);
    // 1000 ms makes 25 steps with 24 gaps of 40 ms between them, hence 960. The tolerance of 20 ms
    // is a little more than one frame at 60 fps (16.7 ms).
    EXPECT_NEAR(clock.nowMs() - started, 960, 20);
}

TEST_F(Morph, StoppingTheRunRemovesTheShape) {
    twoElements(1000);
    startTargetDraw();
    canvas->tick();
    ASSERT_NE(target->morph->positionContainer(), nullptr);
    auto* layer = canvas->elementContainer.get();
    int before = layer->numChildren();
    canvas->setEditMode(true);
    // The moving shape is a child of the element layer while the morph runs, so leaving the run
    // must take exactly one child away, and without a finish event.
    EXPECT_EQ(layer->numChildren(), before - 1);
    EXPECT_FALSE(target->morph->running());
    EXPECT_EQ(ended, 0);
}
