/*
 * Drives the page zoom bar with simulated pointer input and a loop advanced by hand, then checks
 * its value, label, warning, position and events. A fixture puts one bar on the stage and records
 * the type of each event heard, in order, so that a test can count or compare them. Times are in
 * milliseconds and add up over a test, so an inserted wait shifts the checks after it. The phone
 * test builds a bar of its own under other display settings.
 */
#include "UiFixture.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/PageZoomControls.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/shell/MouseEvent.h"

#include <limits>

namespace {

// The edit screen's bar: 0.01 to 25, step 0.1, warnings below 0.05 and above 30.
class ZoomBarTest : public UiTest {
protected:
    ZoomBarTest() {
        // The fourth argument is the starting zoom, 1, which the label shows as 100%. The upper
        // warning bound of 30 lies above the maximum of 25, so on this bar only a low zoom can
        // raise the warning.
        bar = std::make_shared<PageZoomControls>(0.01, 25, 0.1, 1, 0.05, 30);
        bar->setX(100);
        bar->setY(100);
        stage().addChild(bar);
        for (const char* type : {pv::Event::CHANGE, PageZoomControls::ZOOM_TO_FIT, PageZoomControls::WHY_WARNING})
            listeners += bar->addEventListener(type, [this](pv::Event& e) { events.push_back(e.type()); });
        loop.advance(20);
    }
    int count(const std::string& type) { return int(std::count(events.begin(), events.end(), type)); }
    // The values are the indexes passed to bar->button(), so their order must follow the order of
    // the buttons on the bar.
    enum Slot { Left, Up, Down, Right, Warning, In, Out, Fit };
    pv::Point at(Slot s) { return centreOf(bar->button(s)); }
    // Leaves the pointer down: the caller has to end the hold itself.
    void hold(Slot s) {
        host.input().pointerMove(at(s).x, at(s).y);
        host.input().pointerDown(at(s).x, at(s).y);
    }

    std::shared_ptr<PageZoomControls> bar;
    std::vector<std::string> events;
    pv::Connections listeners;
};

TEST_F(ZoomBarTest, WritesClampShowTheWarningAndTheLabel) {
    struct Case {
        double written, stored;
        bool warning;
        std::string label;
    };
    // The warning is judged on the stored value: 40 becomes 25, which is below 30 and gives none,
    // while 0.001 becomes 0.01 and warns. 0.05 itself is still within bounds. NaN and infinity are
    // refused and leave the value as it was, so the last two rows depend on the 1.234 written
    // before them.
    for (const Case& c : std::vector<Case>{{0.04, 0.04, true, "4%"},
                                           {0.05, 0.05, false, "5%"},
                                           {40, 25, false, "2500%"},
                                           {0.001, 0.01, true, "1%"},
                                           {1.234, 1.234, false, "123%"},
                                           {std::numeric_limits<double>::quiet_NaN(), 1.234, false, "123%"},
                                           {-std::numeric_limits<double>::infinity(), 1.234, false, "123%"}}) {
        bar->setValue(c.written);
        EXPECT_DOUBLE_EQ(bar->value(), c.stored) << c.written;
        EXPECT_EQ(bar->warningButton().visible(), c.warning) << c.written;
        EXPECT_EQ(bar->zoomText().text(), c.label) << c.written;
    }
    EXPECT_TRUE(events.empty()); // writes never dispatch
    EXPECT_TRUE(logHas("refused"));
    // With a maximum of 100 the starting zoom of 40 is kept and exceeds 30, so the warning shows
    // without a write.
    PageZoomControls high(0.01, 100, 0.1, 40, 0.05, 30);
    EXPECT_TRUE(high.warningButton().visible());
}

TEST_F(ZoomBarTest, StepsMultiply) {
    bar->zoomIn(true);
    bar->zoomIn(true);
    EXPECT_NEAR(bar->value(), 1.21, 1e-12);
    EXPECT_EQ(bar->zoomText().text(), "121%");
    bar->setValue(1);
    // A step in multiplies by 1.1 and a step out by 0.9, so the pair gives 0.99 and not 1 again.
    // Four steps dispatch two changes in all: the argument decides whether a step tells its
    // listeners.
    bar->zoomIn(false);
    bar->zoomOut(false);
    EXPECT_NEAR(bar->value(), 0.99, 1e-12);
    EXPECT_EQ(bar->zoomText().text(), "99%");
    EXPECT_EQ(count(pv::Event::CHANGE), 2);
}

TEST_F(ZoomBarTest, LayoutOfTheBarAndLabel) {
    EXPECT_DOUBLE_EQ(bar->height(), 25);
    EXPECT_DOUBLE_EQ(bar->bar().scaleX(), 0.5);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(bar->button(i).x(), 50.0 * i) << i;
    EXPECT_FALSE(bar->warningButton().visible());
    // Eight buttons 50 apart at scale 0.5 take up 200, and the label starts 5 further on.
    EXPECT_DOUBLE_EQ(bar->zoomLabel().x(), 205);
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 0);
    EXPECT_EQ(bar->zoomText().text(), "100%");
    EXPECT_TRUE(bar->button(In).iconClass() == IconAdd);
    EXPECT_TRUE(bar->button(Fit).iconClass() == IconZoomToFit);
}

TEST_F(ZoomBarTest, LabelFadesInThenOutAndEachWriteRestarts) {
    bar->setValue(2);
    loop.advance(280); // the tween's last display frame
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 1);
    loop.advance(670); // 0.95 s after the write: still fully shown
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 1);
    // Now 1490 ms after the write, with the fade-out under way.
    loop.advance(540);
    EXPECT_GT(bar->zoomLabel().alpha(), 0);
    EXPECT_LT(bar->zoomLabel().alpha(), 1);
    bar->setValue(3); // mid fade-out: shown again, out a second after this write
    loop.advance(300);
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 1);
    // 900 ms after the second write but 2390 ms after the first: the label is still full because
    // the second write replaced the fade-out already running.
    loop.advance(600);
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 1);
    loop.advance(1150);
    EXPECT_DOUBLE_EQ(bar->zoomLabel().alpha(), 0);
}

TEST_F(ZoomBarTest, PressOnceAndHold) {
    hold(In);
    EXPECT_NEAR(bar->value(), 1.1, 1e-12);
    EXPECT_EQ(count(pv::Event::CHANGE), 1);
    host.input().pointerUp(at(In).x, at(In).y);
    loop.advance(500);
    EXPECT_EQ(count(pv::Event::CHANGE), 1);

    events.clear();
    hold(In);
    // Repeats come 100 ms apart, the first of them 100 ms after the press.
    loop.advance(1000);
    host.input().pointerUp(at(In).x, at(In).y);
    EXPECT_EQ(count(pv::Event::CHANGE), 11); // the press and ten repeats
    loop.advance(1000);
    EXPECT_EQ(count(pv::Event::CHANGE), 11);
    EXPECT_FALSE(bar->repeating());

    // At the limit a held button keeps telling.
    bar->setValue(0.011);
    events.clear();
    // The press takes 0.011 to 0.0099, which is clamped to 0.01. The repeats at 100, 200 and 300
    // ms leave the value alone but still dispatch, which makes four changes.
    hold(Out);
    loop.advance(300);
    EXPECT_DOUBLE_EQ(bar->value(), 0.01);
    EXPECT_EQ(count(pv::Event::CHANGE), 4);
    host.input().pointerUp(at(Out).x, at(Out).y);
}

TEST_F(ZoomBarTest, HoldEndsWithoutItsRelease) {
    enum How { LeaveButton, ReleaseElsewhere, LeaveWindow, Disable, Remove, FitPress };
    for (How how : {LeaveButton, ReleaseElsewhere, LeaveWindow, Disable, Remove, FitPress}) {
        // The round before may have left the bar removed or disabled.
        if (!bar->parent()) stage().addChild(bar);
        bar->setEnabled(true);
        bar->setValue(1);
        hold(In);
        ASSERT_TRUE(bar->repeating()) << how;
        switch (how) {
        case LeaveButton: host.input().pointerMove(at(Out).x, at(Out).y); break;
        case ReleaseElsewhere: host.input().pointerUp(700, 700); break;
        case LeaveWindow: host.input().pointerLeave(); break;
        case Disable: bar->setEnabled(false); break;
        case Remove: stage().removeChild(bar.get()); break;
        case FitPress: host.input().pointerDown(at(Fit).x, at(Fit).y); break;
        }
        EXPECT_FALSE(bar->repeating()) << how;
        double v = bar->value();
        loop.advance(500);
        EXPECT_DOUBLE_EQ(bar->value(), v) << how;
        // Several cases end the hold with the pointer still down, so it is released here before
        // the next round presses again.
        host.input().pointerUp(0, 0);
    }
    // Freed while held: its pending repeat never runs.
    stage().addChild(bar);
    bar->setEnabled(true);
    hold(In);
    // The stage and the fixture both hold the bar, so both must let go before it is freed.
    stage().removeChild(bar.get());
    bar.reset();
    loop.advance(500);
}

TEST_F(ZoomBarTest, MovesFitAndWarning) {
    // A reference to the bar's own point, so p follows the presses below without being read again.
    pv::Point& p = bar->position();
    host.input().pointerMove(at(Up).x, at(Up).y);
    pressAt(at(Up));
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, -10);
    EXPECT_EQ(count(pv::Event::CHANGE), 1);
    // Each press moves by 10: x goes to -10, 0 and 10, and Down brings y from -10 back to 0.
    pressAt(at(Left));
    pressAt(at(Right));
    pressAt(at(Right));
    pressAt(at(Down));
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 0);
    EXPECT_EQ(count(pv::Event::CHANGE), 5);
    bar->setPosition({3, 4});
    EXPECT_DOUBLE_EQ(bar->position().y, 4);

    events.clear();
    pressAt(at(Fit));
    EXPECT_EQ(events, std::vector<std::string>{PageZoomControls::ZOOM_TO_FIT});
    // A zoom below 0.05 brings up the warning button, which is hidden until then.
    bar->setValue(0.02);
    pressAt(at(Warning));
    EXPECT_EQ(events.back(), PageZoomControls::WHY_WARNING);
    EXPECT_EQ(count(pv::Event::CHANGE), 0);
}

} // namespace

namespace {

// Has no bar of its own, because the display fields must be set before the bar is built.
class ZoomBarPhoneTest : public UiTest {};

TEST_F(ZoomBarPhoneTest, PhoneLayoutIsLarger) {
    // A 1920 x 1080 display at 445 dpi is a phone.
    DrawGlobals::deviceResolutionX = 1920;
    DrawGlobals::deviceResolutionY = 1080;
    DrawGlobals::deviceDpi = 445;
    DrawGlobals::getScaleDown();
    ASSERT_TRUE(DrawGlobals::getAndroidPhone());
    PageZoomControls bar(0.01, 25);
    EXPECT_DOUBLE_EQ(bar.bar().scaleX(), 0.6);
    // At scale 0.6 the eight buttons take up 240, and the gap to the label is 10.
    EXPECT_DOUBLE_EQ(bar.zoomLabel().x(), 250);
    // These fields are static and outlive the test, so they are cleared for the tests that run
    // after it.
    DrawGlobals::deviceResolutionX = DrawGlobals::deviceResolutionY = 0;
    DrawGlobals::deviceDpi = 0;
}

} // namespace
