/*
 * Puts a strip of three time spinners on a stage and checks it against the ElementProperties
 * record it edits. The record holds milliseconds while the spinners show seconds with one decimal;
 * opening the strip already rounds and limits the values and writes them back. Arrows and typed
 * answers then change the same record, and the total and end labels follow.
 */
#include "UiFixture.h"

#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/controls/TotalTimeControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/text/BookText.h"

#include <cmath>
#include <limits>

namespace {

class TotalTimeControlTest : public UiTest {
protected:
    // All three times are in milliseconds. Draw and pause go through setters, while the transition
    // is a plain field that takes any value as given.
    std::shared_ptr<ElementProperties> record(double draw, double pause, double transition) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING);
        r->setTargetTime(draw);
        r->setPauseTime(pause);
        r->transitionTime = transition;
        return r;
    }
    // The strip shares the record, so a test that keeps its own pointer can read what was written
    // back. The start time, also in milliseconds, moves only the start and end labels.
    std::shared_ptr<TotalTimeControl> strip(std::shared_ptr<ElementProperties> r, double start = 0) {
        auto c = std::make_shared<TotalTimeControl>(std::move(r), start);
        stage().addChild(c);
        return c;
    }
    static std::string shown(const SpinnerControl& s) { return s.valueText().text(); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Each time is rounded to a tenth of a second and held to 0 to 300 seconds. 3250 ms becomes 3.3 s
// and is stored as 3300, and 3.3 + 0.5 + 1.0 gives the total 4.8. NaN and minus infinity become 0,
// plus infinity becomes the maximum.
TEST_F(TotalTimeControlTest, OpeningShowsAndNormalisesTheThreeTimes) {
    struct Case {
        double draw, pause, transition;
        const char *drawShown, *pauseShown, *transitionShown, *total;
        double drawMs, pauseMs, transitionMs;
    } cases[] = {
        // A tie of the exact value rounds up (printf would give 3.2).
        {3250, 500, 1000, "3.3s", "0.5s", "1.0s", "4.8 SECONDS TOTAL TIME", 3300, 500, 1000},
        {400000, 0, 0, "300.0s", "0.0s", "0.0s", "5 MIN TOTAL TIME", 300000, 0, 0},
        {-1, 500, 1000, "0.0s", "0.5s", "1.0s", "1.5 SECONDS TOTAL TIME", 0, 500, 1000},
        {kNaN, kInf, -kInf, "0.0s", "300.0s", "0.0s", "5 MIN TOTAL TIME", 0, 300000, 0},
        {0, 0, 0, "0.0s", "0.0s", "0.0s", "0 SECONDS TOTAL TIME", 0, 0, 0},
        {1049, 2060, 60000, "1.0s", "2.1s", "60.0s", "1 MIN, 3.1 SECONDS TOTAL TIME", 1000, 2100, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        auto r = record(c.draw, c.pause, c.transition);
        auto s = strip(r);
        EXPECT_EQ(shown(s->drawSpinner()), c.drawShown);
        EXPECT_EQ(shown(s->pauseSpinner()), c.pauseShown);
        EXPECT_EQ(shown(s->transitionSpinner()), c.transitionShown);
        EXPECT_EQ(s->totalLabel().text(), c.total);
        EXPECT_EQ(r->targetTime(), c.drawMs);
        EXPECT_EQ(r->pauseTime(), c.pauseMs);
        EXPECT_EQ(r->transitionTime, c.transitionMs);
    }
}

// A zero seconds part is left out after minutes, so 60 gives "1 MIN", but 0 alone still prints "0
// SECONDS". Whole seconds lose their decimal, and the last case adds fractions that binary cannot
// hold exactly, yet must still print 4.3.
TEST_F(TotalTimeControlTest, TotalTexts) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{4.5, "4.5 SECONDS TOTAL TIME"},
                 {0, "0 SECONDS TOTAL TIME"},
                 {75, "1 MIN, 15 SECONDS TOTAL TIME"},
                 {60, "1 MIN TOTAL TIME"},
                 {0.5 + 0.5 + 3.3, "4.3 SECONDS TOTAL TIME"}};
    for (const auto& c : cases) EXPECT_EQ(TotalTimeControl::totalText(c.seconds), c.text) << c.seconds;
}

// The end is the start plus the three times: 60000 + 3000 + 1000 + 1000 is 65 seconds, shown as
// 01:05. Tenths appear only when they are not zero, and with no duration both labels agree.
TEST_F(TotalTimeControlTest, StartAndEndLabels) {
    struct Case {
        double start, draw, pause, transition;
        const char *startText, *endText;
    } cases[] = {
        {0, 3000, 500, 1000, "00:00", "00:04.5"},
        {60000, 3000, 1000, 1000, "01:00", "01:05"},
        {2500, 0, 0, 0, "00:02.5", "00:02.5"},
    };
    for (const auto& c : cases) {
        auto s = strip(record(c.draw, c.pause, c.transition), c.start);
        EXPECT_EQ(s->startLabel().text(), c.startText);
        EXPECT_EQ(s->endLabel().text(), c.endText);
    }
}

// Draw goes 0, 0, 500, 1000; pause goes from 500 to 0; transition goes from 1000 to 1500. The sum
// is 2500 ms, which the total and the end label both show because the start is 0.
TEST_F(TotalTimeControlTest, ArrowsStepHalfSecondsAndWriteBack) {
    auto r = record(0, 500, 1000);
    auto s = strip(r);
    // Minus at 0.0s stays there and still updates.
    press(s->drawSpinner().minusArrow());
    EXPECT_EQ(shown(s->drawSpinner()), "0.0s");
    EXPECT_EQ(s->totalLabel().text(), "1.5 SECONDS TOTAL TIME");
    press(s->drawSpinner().plusArrow());
    press(s->drawSpinner().plusArrow());
    press(s->pauseSpinner().minusArrow());
    press(s->transitionSpinner().plusArrow());
    EXPECT_EQ(r->targetTime(), 1000);
    EXPECT_EQ(r->pauseTime(), 0);
    EXPECT_EQ(r->transitionTime, 1500);
    EXPECT_EQ(s->totalLabel().text(), "2.5 SECONDS TOTAL TIME");
    EXPECT_EQ(s->endLabel().text(), "00:02.5");
}

// Text that is no finite number keeps the old 2000, while an empty answer counts as 0. "Infinity"
// is refused here, although an infinite value already in the record is cut to 300 seconds on
// opening. 12.25 rounds up to 12.3, so 12300 is stored.
TEST_F(TotalTimeControlTest, TypedTimesAreHeldToTheRangeAndNeverNaN) {
    struct Case {
        const char* typed;
        double ms;
    } cases[] = {{"12.25", 12300}, {"NaN", 2000}, {"nan", 2000}, {"Infinity", 2000}, {"-3", 0},
                 {"999", 300000}, {"abc", 2000},  {"", 0}};
    for (const auto& c : cases) {
        // A fresh record for each case keeps 2000 as the value to fall back on.
        auto r = record(2000, 500, 1000);
        auto s = strip(r);
        s->drawSpinner().takeAnswer(c.typed);
        EXPECT_EQ(r->targetTime(), c.ms) << c.typed;
        EXPECT_TRUE(std::isfinite(r->targetTime()));
    }
}

TEST_F(TotalTimeControlTest, LayoutAndColumnLabels) {
    auto s = strip(record(1000, 500, 1000));
    EXPECT_EQ(s->width(), 510);
    EXPECT_EQ(s->height(), 80);
    const char* keys[3] = {"totaltimecontrol_prop_animate_time", "totaltimecontrol_prop_delay_time",
                           "totaltimecontrol_prop_transition_out"};
    const double xs[3] = {18, 156, 294};
    for (int i = 0; i < 3; ++i) {
        std::string up = GetText::message(keys[i]);
        // The cast is needed because toupper is undefined for negative char values, which bytes
        // above 127 can be.
        for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(s->columnLabel(i).text(), up);
        EXPECT_EQ(s->columnLabel(i).x(), xs[i]);
    }
    EXPECT_EQ(s->drawSpinner().x(), 18);
    EXPECT_EQ(s->pauseSpinner().x(), 156);
    EXPECT_EQ(s->transitionSpinner().x(), 294);
    EXPECT_EQ(s->endLabel().x(), 430);
}
