/*
 * Plays single records through EasyDrawImage on a frame loop and counts the COMPLETE and CANCEL
 * events that come out. The usual path is to build a player from a record, a box size and a hand
 * id, run frames until its element is prepared or a cancel arrives, and then call playNow().
 * COMPLETE is signalled both when a preview becomes ready and when a play ends, so the tests
 * compare counts or reset them instead of waiting for a single event.
 */
#include "CanvasHarness.h"

#include "app/drawing/EasyDrawImage.h"

namespace {

struct Preview : ::testing::Test, CanvasHarness {
    std::shared_ptr<pv::Sprite> holder = pv::Sprite::create();
    int completes = 0, cancels = 0;
    std::vector<pv::Connection> l;

    std::shared_ptr<EasyDrawImage> player(std::shared_ptr<ElementProperties> r, double w, double h,
                                          const std::string& hand = "") {
        auto p = std::make_shared<EasyDrawImage>(std::move(r), w, h, hand);
        holder->addChild(p);
        l.push_back(p->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) { ++completes; }));
        l.push_back(p->addEventListener(pv::Event::CANCEL, [this](pv::Event&) { ++cancels; }));
        return p;
    }
    void untilReady(EasyDrawImage& p) {
        // Gives up after 500 frames. The cancel count is not reset here, so after an earlier
        // cancel this returns at once.
        for (int i = 0; i < 500 && !p.element()->prepared() && cancels == 0; ++i) loop.runFrames(1);
    }
};

} // namespace

TEST_F(Preview, TheHandIsScaledByTheBoxsLongerSide) {
    // A box wider than it is tall divides its width by 1024; the square and the tall box divide by
    // 576. So 580 x 320 gives 580 / 1024, about 0.566, and 200 x 400 gives 400 / 576, about 0.694.
    struct Case {
        double w, h, scale;
    } cases[] = {{360, 360, 360.0 / 576}, {580, 320, 580.0 / 1024}, {200, 400, 400.0 / 576}};
    for (const Case& c : cases) {
        auto p = player(record(500), c.w, c.h, CustomHand::DEFAULT_RIGHT);
        untilReady(*p);
        ASSERT_TRUE(p->playNow());
        ASSERT_TRUE(p->hand());
        EXPECT_DOUBLE_EQ(p->hand()->handScale(), c.scale) << c.w << "x" << c.h;
        p->stopNow();
    }
}

TEST_F(Preview, APlayEndsWithTheHandHiddenAndCompletesOneSecondLater) {
    auto p = player(record(500), 360, 360, CustomHand::DEFAULT_RIGHT);
    untilReady(*p);
    // Readiness has already completed once, as no play was pending, so the end of the play below
    // is completion number two.
    EXPECT_EQ(completes, 1);
    double endedAt = 0;
    auto ends = p->element()->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { endedAt = clock.nowMs(); });
    ASSERT_TRUE(p->playNow());
    EXPECT_TRUE(p->hand()->showing());
    for (int frames = 0; completes == 1 && frames < 400; ++frames) loop.runFrames(1);
    EXPECT_EQ(completes, 2);
    EXPECT_FALSE(p->hand()->showing());
    ASSERT_GT(endedAt, 0);
    // The end is noticed only between frames, so the 1000 ms may be off by one frame's length,
    // with 1 ms to spare.
    EXPECT_NEAR(clock.nowMs() - endedAt, 1000, 1000 / loop.frameRate() + 1);
}

TEST_F(Preview, PlayBeforeReadyWaitsAndPlaysOnce) {
    auto p = player(record(300), 360, 360);
    int drawsEnded = 0;
    auto e = p->element()->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++drawsEnded; });
    // Not ready yet, so the call returns false and leaves a play pending. The second call must not
    // queue another.
    EXPECT_FALSE(p->playNow());
    EXPECT_FALSE(p->playNow());
    EXPECT_TRUE(p->playPending());
    // Runs a fixed number of frames instead of stopping at the first completion, so a second play
    // would still be counted.
    for (int i = 0; i < 600; ++i) loop.runFrames(1);
    EXPECT_EQ(drawsEnded, 1);
    EXPECT_EQ(completes, 1); // only the play's end: a pending play does not report readiness
}

TEST_F(Preview, SnapshotsAreSquaresOfTheLongerSideAndScalesDoNotReachThePreview) {
    auto r = box(200, 100, 0, 0);
    r->scales = {3, 0.5};
    r->cameraPosition = pv::Point{5, 5};
    auto p = player(r, 300, 120);
    untilReady(*p);
    EXPECT_EQ(p->properties()->scales.x, 1);
    EXPECT_EQ(p->properties()->scales.y, 1);
    EXPECT_FALSE(p->properties()->cameraPosition);
    // The preview resets the scales on its own properties; the caller's record keeps its 3.
    EXPECT_EQ(r->scales.x, 3);
    ASSERT_EQ(p->numChildren(), 1);
    auto b = p->getChildAt(0)->getBounds(p.get());
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 300);
    // Live: fitted with its own proportions (2 : 1) into 300 x 120.
    p->snapshotMode = false;
    p->previewProperties(r);
    untilReady(*p);
    auto lb = p->element()->getBounds(p.get());
    EXPECT_NEAR(lb.width / lb.height, 2, 0.2); // the frame adds a little
    // Height is the tighter limit: 2 : 1 at 120 high is about 240 wide, which fits in 300. The
    // player still reports the box width.
    EXPECT_NEAR(lb.height, 120, 1);
    EXPECT_EQ(p->width(), 300);
}

TEST_F(Preview, WithoutAnyHandTheNoHandRecordIsUsed) {
    auto p = player(record(200), 360, 360);
    untilReady(*p);
    p->playNow();
    ASSERT_TRUE(p->hand() && p->hand()->customHand);
    EXPECT_EQ(p->hand()->customHand->getMD5(), CustomHand::DEFAULT_NOHAND);
}

TEST_F(Preview, StopNowLeavesNoLateCompletion) {
    auto p = player(record(2000), 360, 360, CustomHand::DEFAULT_RIGHT);
    untilReady(*p);
    // Drops the completion that came with readiness, so a count after this can only come from the
    // stopped play.
    completes = 0;
    p->playNow();
    loop.runFrames(10);
    p->stopNow();
    loop.runFrames(300);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(p->element()->originalDrawing->visible());
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(Preview, InvalidContentCancels) {
    // Null content makes the record invalid, which must end in one cancel and no completion.
    auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "bad", nullptr);
    auto p = player(r, 100, 100);
    for (int i = 0; i < 50 && cancels == 0; ++i) loop.runFrames(1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(completes, 0);
}
