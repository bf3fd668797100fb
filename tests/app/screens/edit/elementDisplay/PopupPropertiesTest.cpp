/*
 * Drives the popup for one element through the strip harness and checks its labels, spinner, style
 * name, picture, eye and buttons. A record is shown with a start time chosen by the test, then
 * pointer taps or bus messages act on the popup, and the test reads back both the controls and the
 * record. Messages told on the bus are collected in two parallel vectors by hear(), which has to
 * be called before the action it is meant to catch. Preparing an element and the picture's retry
 * take loop time, so the picture test steps the loop and compares clock readings.
 */
#include "StripHarness.h"

#include "app/regionalise/GetText.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/text/BookText.h"

#include <limits>

namespace {

// The tests here put records straight into the popup and never call project(), so the constructor
// calls initList() itself.
struct Popup : StripHarness {
    Popup() { strip->initList(); }
    std::vector<BusData> told;
    std::vector<std::string> toldIds;
    // One callback fills both vectors, so told[i] is the payload of toldIds[i]. It captures this
    // and must not run once the fixture is gone.
    BusFunction hear(const char* id) {
        auto fn = VantrelBus::fn([this, id](const BusData& d) {
            told.push_back(d);
            toldIds.push_back(id);
        });
        VantrelBus::listen(id, fn);
        return fn;
    }
    // The start is in milliseconds and is whatever the test passes; it is not worked out from the
    // element's place on the canvas.
    PopupProperties& showOn(DrawImage* e, double start) {
        popup().show(e->properties, start);
        return popup();
    }
};

} // namespace

// The end is start + pause + draw + move, using the draw time after it is cleaned. In the second
// row 3330 becomes 3300, so 61500 + 500 + 3300 + 1000 = 66300 ms, shown as 1m, 6.3s. Draw times
// are held to 0 to 300 s, and times that are not finite count as 0.
TEST_F(Popup, LabelsAndDrawTimeFromTheRecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double draw, pause, move, start;
        const char* startText;
        double spinner;
        const char* endText;
        // Draw time expected in the record after show(): showing a record writes the rounded and
        // limited value back into it.
        double written;
    } cases[] = {
        {3000, 500, 1000, 0, "START   0s", 3, "END   4.5s", 3000},
        {3330, 500, 1000, 61500, "START   1m, 1.5s", 3.3, "END   1m, 6.3s", 3300},
        {420000, 0, 0, 1500, "START   1.5s", 300, "END   5m, 1.5s", 300000},
        {1e18, 0, 0, 12000, "START   12s", 300, "END   5m, 12s", 300000},
        {-5, 500, 1000, 0, "START   0s", 0, "END   1.5s", 0},
        {nan, nan, inf, nan, "START   0s", 0, "END   0s", 0},
    };
    for (const auto& c : cases) {
        auto r = record(c.draw, c.pause, c.move);
        r->setTargetTime(c.draw);
        r->setPauseTime(c.pause);
        r->transitionTime = c.move;
        auto& p = popup();
        p.show(r, c.start);
        EXPECT_EQ(p.startLabel().text(), c.startText) << c.draw;
        EXPECT_DOUBLE_EQ(p.spinner().value(), c.spinner) << c.draw;
        EXPECT_EQ(p.endLabel().text(), c.endText) << c.draw;
        EXPECT_DOUBLE_EQ(r->targetTime(), c.written) << c.draw;
        EXPECT_TRUE(std::isfinite(r->targetTime()));
        EXPECT_EQ(p.styleName().text(), "DRAW");
    }
}

// The end starts at 4500 + 500 + 3000 + 1000 = 9000 ms. An arrow press moves the draw time by half
// a second, and the end label and the record follow at once.
TEST_F(Popup, SpinnerStepsMoveTheEndAndWriteTheDrawTime) {
    DrawImage* e = add(record(3000, 500, 1000));
    auto& p = showOn(e, 4500);
    EXPECT_EQ(p.endLabel().text(), "END   9s");
    auto& s = p.spinner();
    s.setScaleX(1); // press the arrows at their own places
    s.setScaleY(1);
    host.input().pointerMove(0, 0);
    // Bounds are taken in stage coordinates because tap() expects a stage point.
    auto plus = s.plusArrow().getBounds(&host.stage());
    tap({plus.x + plus.width / 2, plus.y + plus.height / 2});
    EXPECT_DOUBLE_EQ(s.value(), 3.5);
    EXPECT_EQ(p.endLabel().text(), "END   9.5s");
    EXPECT_EQ(e->properties->targetTime(), 3500);
    auto minus = s.minusArrow().getBounds(&host.stage());
    // Two separate presses take 3.5 s down to 2.5 s, so the end goes from 9.5 s to 8.5 s.
    tap({minus.x + minus.width / 2, minus.y + minus.height / 2});
    tap({minus.x + minus.width / 2, minus.y + minus.height / 2});
    EXPECT_EQ(p.endLabel().text(), "END   8.5s");
    EXPECT_EQ(e->properties->targetTime(), 2500);
}

TEST_F(Popup, StyleNamesAndAReplacedRecordWhileShown) {
    DrawImage* e = add(record(3000));
    auto& p = showOn(e, 0);
    ASSERT_TRUE(p.listening());
    struct Case {
        const char* style;
        const char* name;
    } cases[] = {{ElementProperties::DRAW_STYLE_MOVEIN, "MOVE"},
                 {ElementProperties::DRAW_STYLE_MORPH, "MORPH"},
                 {ElementProperties::DRAW_STYLE_NORMAL, "DRAW"},
                 {"something else", "DRAW"}};
    // The popup takes over the very record that was told, not a copy, and refreshes its controls
    // from it. A style it does not know is named DRAW.
    for (const auto& c : cases) {
        std::shared_ptr<ElementProperties> edited = e->properties->clone();
        edited->drawStyle = c.style;
        edited->setTargetTime(7000);
        VantrelBus::tell(PopupProperties::MSG_REPLACE_PROPERTIES, edited);
        EXPECT_EQ(p.styleName().text(), c.name);
        EXPECT_EQ(p.record(), edited);
        EXPECT_DOUBLE_EQ(p.spinner().value(), 7);
    }
    // Hidden, it hears nothing.
    p.hide();
    EXPECT_EQ(VantrelBus::listenerCount(PopupProperties::MSG_REPLACE_PROPERTIES), 0u);
    auto other = e->properties->clone();
    // A bus payload is read back by its exact type, so the clone is turned into a
    // shared_ptr<ElementProperties> before it is told.
    VantrelBus::tell(PopupProperties::MSG_REPLACE_PROPERTIES, std::shared_ptr<ElementProperties>(std::move(other)));
    EXPECT_EQ(p.styleName().text(), "DRAW");
}

// Preparation starts when the test calls prepare(), which lets it look at the popup both while the
// element is unready and just after it becomes ready.
TEST_F(Popup, ThePictureWaitsForThePreparedElementWithOneRetryAtATime) {
    DrawImage* ready = add(record(3000));
    auto& p = showOn(ready, 0);
    ASSERT_TRUE(p.wellPicture());
    auto late = canvas->addElement(record(3000), false);
    // Taken before the unready record is shown, so the one extra timer counted below is the
    // popup's retry, however often update() is called.
    const std::size_t timersBefore = loop.pendingTimers();
    p.show(late->properties, 4500);
    // Still being prepared: an empty well and one retry pending.
    EXPECT_EQ(p.wellPicture(), nullptr);
    EXPECT_TRUE(p.retryPending());
    p.update();
    p.update();
    EXPECT_EQ(loop.pendingTimers(), timersBefore + 1);
    loop.advance(350);
    EXPECT_TRUE(p.retryPending());
    late->prepare();
    double preparedAt = -1;
    // Runs frame by frame to catch the moment of readiness closely; the picture then has to appear
    // within 100 ms of it.
    for (int i = 0; i < 500 && preparedAt < 0; ++i) {
        loop.runFrames(1);
        if (late->prepared()) preparedAt = clock.nowMs();
    }
    ASSERT_GE(preparedAt, 0);
    for (int i = 0; i < 20 && !p.wellPicture(); ++i) loop.runFrames(1);
    EXPECT_TRUE(p.wellPicture());
    EXPECT_LE(clock.nowMs() - preparedAt, 100);
    EXPECT_FALSE(p.retryPending());

    // Another record shown ends the pending retry of the one before.
    auto again = canvas->addElement(record(3000), false);
    p.show(again->properties, 0);
    EXPECT_TRUE(p.retryPending());
    p.show(ready->properties, 0);
    EXPECT_FALSE(p.retryPending());
    // An element gone ends it too.
    p.show(again->properties, 0);
    canvas->deleteElement(again.get());
    // Gives up the test's own hold on the element, so the retry that runs in the next 250 ms finds
    // it gone and stops.
    again.reset();
    loop.advance(250);
    EXPECT_FALSE(p.retryPending());
}

// Eye state 0 means the element is shown and 1 means it is hidden; the state also picks the button
// to press.
TEST_F(Popup, TheEyeHidesTheElementAndShowAllTurnsItBack) {
    DrawImage* e = add(record(3000));
    hear(PopupProperties::MSG_QUICKELEMENT_VISIBLE_CHANGE);
    auto& p = showOn(e, 0);
    EXPECT_EQ(p.eye().value(), 0);
    host.input().pointerMove(0, 0);
    tap(centreOf(*p.eye().buttons()[0]));
    EXPECT_FALSE(e->visible());
    EXPECT_EQ(p.eye().value(), 1);
    // One tap tells one message, and its payload is the new visibility, here false.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(std::any_cast<bool>(told[0]));
    // Opened again on a hidden element, the eye shows state 1.
    p.hide();
    p.show(e->properties, 0);
    EXPECT_EQ(p.eye().value(), 1);
    // The edit screen's show-all button.
    e->setVisible(true);
    VantrelBus::tell(PopupProperties::MSG_QUICKELEMENT_VISIBLE_CHANGE, true);
    EXPECT_EQ(p.eye().value(), 0);
    EXPECT_EQ(p.eye().buttons()[0]->hintMessageID(), "buttonhint_popupprops_quickhideshow");
    EXPECT_FALSE(GetText::message("buttonhint_popupprops_quickhideshow").empty());
}

TEST_F(Popup, ButtonsTellTheBusAndTheWellZooms) {
    DrawImage* e = add(record(3000));
    hear(PopupProperties::MSG_PLAY_FROM_HERE);
    hear(PopupProperties::MSG_SHOW_PROPERTIES_DIALOG);
    auto& p = showOn(e, 0);
    host.input().pointerMove(0, 0);
    tap(centreOf(p.playButton()));
    tap(centreOf(p.propertiesButton()));
    ASSERT_EQ(toldIds, (std::vector<std::string>{PopupProperties::MSG_PLAY_FROM_HERE,
                                                 PopupProperties::MSG_SHOW_PROPERTIES_DIALOG}));
    // Play sends the element while the properties button sends the record, so listeners must cast
    // to different types.
    EXPECT_EQ(std::any_cast<std::shared_ptr<DrawImage>>(told[0]).get(), e);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ElementProperties>>(told[1]), e->properties);
    int zooms = 0;
    auto l = p.addEventListener(PopupProperties::ZOOM_TO_SELECTED, [&](pv::Event&) { ++zooms; });
    tap(centreOf(p.well()));
    EXPECT_EQ(zooms, 1);
    // A record whose element is gone: the eye and play do nothing.
    auto orphan = e->properties->clone();
    orphan->DIParent = nullptr;
    p.show(std::shared_ptr<ElementProperties>(std::move(orphan)), 0);
    told.clear();
    tap(centreOf(p.playButton()));
    // Indexes by the current value to press the button for the state the eye is in, whichever that
    // is.
    tap(centreOf(*p.eye().buttons()[p.eye().value()]));
    EXPECT_TRUE(e->visible());
    EXPECT_TRUE(told.empty());
}
