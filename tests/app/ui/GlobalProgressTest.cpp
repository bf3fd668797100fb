/*
 * Drives the shared progress overlay through showProgress and reads the result from its
 * visibility, its alpha and the frame and play state of its book. A report of -1 means busy, a
 * fraction picks a frame, and 1 also ends the display. The fixture hangs the overlay under a
 * container on the stage. Fades and the timeout run on the fixture's loop, so a test must advance
 * that loop before it checks a later stage.
 */
#include "UiFixture.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/display/FrameClip.h"
#include "platform/shell/MouseEvent.h"
#include "platform/text/TextField.h"

namespace {

class GlobalProgressTest : public UiTest {
protected:
    GlobalProgressTest() {
        controller = std::make_shared<ContainerBase>();
        stage().addChild(controller);
        controller->addChild(GlobalProgress::displayObject());
    }
    pv::DisplayObject& overlay() { return *GlobalProgress::displayObject(); }
    std::shared_ptr<ContainerBase> controller;
};

TEST_F(GlobalProgressTest, BusyFractionEnd) {
    EXPECT_FALSE(overlay().visible());
    EXPECT_EQ(GlobalProgress::displayObject(), GlobalProgress::displayObject());
    GlobalProgress::showProgress(-1);
    EXPECT_TRUE(overlay().visible());
    EXPECT_DOUBLE_EQ(overlay().alpha(), 0.1);
    EXPECT_TRUE(GlobalProgress::book().isPlaying());
    EXPECT_DOUBLE_EQ(overlay().width(), 1024);
    loop.advance(260);
    EXPECT_DOUBLE_EQ(overlay().alpha(), 1);
    GlobalProgress::showProgress(0.5);
    // The fraction is scaled to 100 frames, so 0.5 stops the book at frame 50. Frames count from
    // 1, which is why a report of 0 gives frame 1 further down.
    EXPECT_EQ(GlobalProgress::book().currentFrame(), 50);
    EXPECT_FALSE(GlobalProgress::book().isPlaying());
    GlobalProgress::showProgress(1);
    EXPECT_EQ(GlobalProgress::book().currentFrame(), 100);
    loop.advance(300);
    EXPECT_TRUE(overlay().visible());
    EXPECT_LT(overlay().alpha(), 1);
    loop.advance(250);
    EXPECT_FALSE(overlay().visible());
    GlobalProgress::showProgress(0);
    EXPECT_EQ(GlobalProgress::book().currentFrame(), 1);
}

TEST_F(GlobalProgressTest, EndWhileHiddenAndValuesAboveOne) {
    // A value above 1 does not bring up a hidden overlay. Exactly 1 does: it appears at frame 100
    // and goes away without another report.
    GlobalProgress::showProgress(5);
    EXPECT_FALSE(overlay().visible());
    GlobalProgress::showProgress(1);
    EXPECT_TRUE(overlay().visible());
    EXPECT_DOUBLE_EQ(overlay().alpha(), 0.1);
    EXPECT_EQ(GlobalProgress::book().currentFrame(), 100);
    loop.advance(550);
    EXPECT_FALSE(overlay().visible());
    GlobalProgress::showProgress(NAN);
    EXPECT_FALSE(overlay().visible());
}

TEST_F(GlobalProgressTest, TheGuardClearsAnOverlayNobodyEnds) {
    struct Case {
        double secondReportAt; // ms after the first; < 0 for none
        double fadeStartsAt;
    };
    // A lone report starts to fade at 30250 ms, and a second one at 1000 ms moves this to 31000.
    // The second case can reuse the overlay because the first leaves it hidden.
    for (Case c : {Case{-1, 30250}, Case{1000, 31000}}) {
        GlobalProgress::showProgress(-1);
        double now = 0;
        if (c.secondReportAt >= 0) {
            loop.advance(c.secondReportAt);
            now = c.secondReportAt;
            GlobalProgress::showProgress(-1);
        }
        // In the second case 31000 - 1000 - 50 brings the clock to 30950, just before the fade.
        // The next 100 ms cross its start, and the last two steps place its end between 450 and
        // 550 ms later.
        loop.advance(c.fadeStartsAt - now - 50);
        EXPECT_DOUBLE_EQ(overlay().alpha(), 1) << c.secondReportAt;
        loop.advance(100);
        EXPECT_LT(overlay().alpha(), 1) << c.secondReportAt;
        loop.advance(400);
        EXPECT_TRUE(overlay().visible());
        loop.advance(100);
        EXPECT_FALSE(overlay().visible()) << c.secondReportAt;
    }
}

TEST_F(GlobalProgressTest, ReportsEveryTenthOfASecondKeepItUp) {
    // 1200 reports 100 ms apart cover 120 seconds, far past the 30 second guard, so the overlay
    // stays up only if reports restart that guard.
    for (int i = 0; i < 1200; ++i) {
        GlobalProgress::showProgress(-1);
        loop.advance(100);
        ASSERT_TRUE(overlay().visible()) << i;
    }
    EXPECT_DOUBLE_EQ(overlay().alpha(), 1);
}

TEST_F(GlobalProgressTest, BusyReportDuringTheFadeOutBringsItBack) {
    GlobalProgress::showProgress(-1);
    loop.advance(300);
    GlobalProgress::showProgress(1);
    loop.advance(200);
    GlobalProgress::showProgress(-1); // more work starts while it fades
    // Long enough for the interrupted fade-out to have ended, so a leftover hide step would show
    // here.
    loop.advance(2000);
    EXPECT_TRUE(overlay().visible());
    EXPECT_DOUBLE_EQ(overlay().alpha(), 1);
}

TEST_F(GlobalProgressTest, StaysAboveScreensTakesPressesAndKeys) {
    GlobalProgress::showProgress(-1);
    loop.advance(300);
    auto screen = ImageFunctions::createSpriteBox(1024, 768, 0xFFFFFF);
    int presses = 0, keys = 0;
    auto c1 = screen->addEventListener(pv::MouseEvent::MOUSE_DOWN, [&](pv::Event&) { ++presses; });
    controller->addChild(screen);
    // The screen was added after the overlay, so the overlay has to move back to the last index to
    // stay in front.
    EXPECT_EQ(controller->getChildIndex(&overlay()), controller->numChildren() - 1);
    pressAt({100, 100});
    EXPECT_EQ(presses, 0);
    auto field = pv::TextField::create();
    field->setType(pv::TextFieldType::Input);
    screen->addChild(field);
    auto c2 = field->addEventListener("keyDown", [&](pv::Event&) { ++keys; });
    host.input().setFocus(field.get());
    host.input().keyDown('A', 'a');
    EXPECT_EQ(keys, 0);
    GlobalProgress::showProgress(1);
    loop.advance(600);
    host.input().keyDown('A', 'a');
    EXPECT_EQ(keys, 1);
}

TEST_F(GlobalProgressTest, FollowsResizes) {
    GlobalProgress::showProgress(-1);
    DrawGlobals::screenWidth = 1280;
    DrawGlobals::screenHeight = 800;
    host.resize(1280, 800);
    loop.advance(1);
    EXPECT_DOUBLE_EQ(overlay().width(), 1280);
    EXPECT_DOUBLE_EQ(overlay().height(), 800);
}

} // namespace
