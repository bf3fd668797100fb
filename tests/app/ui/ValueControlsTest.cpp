/*
 * Drives the value controls with simulated presses and direct writes, counting the change events
 * each one dispatches. The controls differ in whether a write from code sends an event: combo
 * boxes and sliders do, while spinners, tickboxes, switch rows and colour swatches stay silent and
 * report only what the user does. Layout figures are checked against the sizes passed in, and bad
 * numbers must leave the previous state alone. Dialogs, drags and the switch row's layout need the
 * manual clock to be advanced before their results can be read.
 */
#include "UiFixture.h"
#include "app/screens/system/InputDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ColourPickerControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/EditableLabel.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextSwitch.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <cmath>
#include <limits>

namespace {

class ValueControlsTest : public UiTest {
protected:
    // Counts the change events an object dispatches on itself.
    struct Changes {
        int count = 0;
        pv::Connection c;
    };
    // Each counter is allocated on its own, so its address stays the same when watches_ grows. The
    // listener and the returned reference both depend on that address, and the counters live as
    // long as the fixture. Events sent before this call are not counted.
    Changes& watch(pv::EventDispatcher& d) {
        auto& w = watches_.emplace_back(std::make_unique<Changes>());
        Changes* raw = w.get();
        raw->c = d.addEventListener(pv::Event::CHANGE, [raw](pv::Event&) { ++raw->count; });
        return *raw;
    }
    // Only for combos that show text: valueText() is null when a render function draws the item.
    std::string shown(const ComboBoxControl& c) { return c.valueText()->text(); }
    // Looks only at the direct children of the bottom toolbar and gives null if no button has the
    // icon. Callers dereference the result at once, so the icon has to be there.
    std::shared_ptr<BookButton> dialogButton(DialogBase& d, const IconClass& ic) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == ic) return b;
        return nullptr;
    }
    std::vector<std::unique_ptr<Changes>> watches_;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST_F(ValueControlsTest, ComboStartsOnTheInitialItemOrTheFirst) {
    struct Case {
        ComboItem initial;
        int index;
    };
    // Text and numbers can share one list; an initial item that is not found falls back to index
    // 0.
    const std::vector<ComboItem> list{std::string("small"), std::string("medium"), 3.0};
    for (const Case& c : std::vector<Case>{{std::string("medium"), 1},
                                           {3.0, 2},
                                           {std::string("huge"), 0},
                                           {std::string(""), 0},
                                           {std::string("3"), 0}}) { // a text is never equal to a number
        ComboBoxControl combo(list, "", 200, c.initial);
        EXPECT_EQ(combo.selectedIndex(), c.index);
        EXPECT_EQ(shown(combo), ComboBoxControl::textOf(list[std::size_t(c.index)]));
    }
}

TEST_F(ValueControlsTest, ComboEveryWriteAndArrowPressDispatches) {
    auto combo = std::make_shared<ComboBoxControl>(
        std::vector<ComboItem>{std::string("a"), std::string("b"), std::string("c")}, "", 200);
    stage().addChild(combo);
    auto& changes = watch(*combo);
    press(combo->minusArrow()); // from the first to the last
    EXPECT_EQ(combo->selectedIndex(), 2);
    EXPECT_EQ(changes.count, 1);
    press(combo->plusArrow()); // from the last to the first
    EXPECT_EQ(combo->selectedIndex(), 0);
    EXPECT_EQ(changes.count, 2);
    combo->setSelectedIndex(0); // unchanged, still an event
    EXPECT_EQ(changes.count, 3);
    // An index past the end goes to the first item and a negative one to the last, so with three
    // items 7 gives 0 and -4 gives 2.
    combo->setSelectedIndex(7);
    EXPECT_EQ(combo->selectedIndex(), 0);
    combo->setSelectedIndex(-4);
    EXPECT_EQ(combo->selectedIndex(), 2);
    combo->setValue(std::string("b"));
    EXPECT_EQ(combo->selectedIndex(), 1);
    combo->setValue(std::string("zzz")); // not in the list: the last item
    EXPECT_EQ(combo->selectedIndex(), 2);
    EXPECT_EQ(shown(*combo), "c");
    // Four more events since the count of 3: the two out-of-range indexes, "b" and the unknown
    // "zzz".
    EXPECT_EQ(changes.count, 7);
    // Replacing the list neither redraws nor moves the selection.
    combo->dataProvider = {std::string("x"), std::string("y"), std::string("z"), std::string("w")};
    EXPECT_EQ(shown(*combo), "c");
    EXPECT_EQ(changes.count, 7);
}

TEST_F(ValueControlsTest, ComboTitleCaseSuffixAndRenderFunction) {
    // The trailing arguments are the label width, an empty render function and a suffix. The
    // suffix is added after the item, and title case leaves it alone, as "Chalk board" shows.
    ComboBoxControl combo({std::string("paper"), std::string("chalk")}, "", 200, std::string("chalk"), -1, {}, " board");
    auto& changes = watch(combo);
    EXPECT_EQ(shown(combo), "chalk board");
    combo.setShowTitleCase(true);
    EXPECT_EQ(shown(combo), "Chalk board");
    // Switching title case writes the selection again, which sends the one event.
    EXPECT_EQ(changes.count, 1);

    std::vector<double> widths;
    ComboBoxControl pictures({1.0, 2.0}, "", 200, 2.0, -1, [&](const ComboItem& item, double w) {
        widths.push_back(w);
        auto s = pv::Sprite::create();
        s->setName("pic" + ComboBoxControl::textOf(item));
        return s;
    });
    EXPECT_EQ(pictures.valueText(), nullptr);
    ASSERT_EQ(pictures.holder().numChildren(), 1);
    EXPECT_EQ(pictures.holder().getChildAt(0)->name(), "pic2");
    // The render function ran once, for the selected item only, and was given the room between the
    // arrows: 200 less two arrows of 30 is 140.
    EXPECT_EQ(widths, std::vector<double>{140});
    pictures.updateDisplayImage(pv::Sprite::create());
    // The new sprite was never named, so the empty name shows that it took the place of "pic2".
    EXPECT_EQ(pictures.holder().getChildAt(0)->name(), "");
}

TEST_F(ValueControlsTest, ComboGeometryAndTheLabelStrip) {
    struct Case {
        std::string label;
        double labelWidth, valueWidth, plusX;
    };
    // The plus arrow follows the value area, which starts after the 30 wide minus arrow: 30 + 240
    // is 270, 30 + 60 is 90 and 30 + 120 is 150. Without a label the value area takes everything
    // but the two arrows, 300 - 60.
    for (const Case& c : std::vector<Case>{{"", -1, 240, 270}, {"Size", -1, 60, 90}, {"Size", 120, 120, 150}}) {
        ComboBoxControl combo({std::string("a")}, c.label, 300, std::string("a"), c.labelWidth);
        EXPECT_DOUBLE_EQ(combo.valueWidth(), c.valueWidth) << c.label << c.labelWidth;
        EXPECT_DOUBLE_EQ(combo.plusArrow().x(), c.plusX);
        EXPECT_DOUBLE_EQ(combo.holder().x(), 30);
        EXPECT_DOUBLE_EQ(combo.width(), 300);
        EXPECT_DOUBLE_EQ(combo.height(), 30);
        EXPECT_EQ(combo.label() != nullptr, !c.label.empty());
    }
    // "Size" with a label width of 120: a white strip 110 x 30 holding the
    // grey hint, 10 right of the plus arrow's end.
    ComboBoxControl combo({std::string("a")}, "Size", 300, std::string("a"), 120);
    const EditableLabel& strip = *combo.label();
    EXPECT_FALSE(strip.editable());
    // The plus arrow ends at 150 + 30, the gap brings the strip to 190, and what is left of 300 is
    // its width of 110.
    EXPECT_DOUBLE_EQ(strip.x(), combo.plusArrow().x() + 30 + 10);
    EXPECT_DOUBLE_EQ(strip.box().width(), 110);
    EXPECT_DOUBLE_EQ(strip.box().height(), 30);
    EXPECT_EQ(strip.hint().text(), "Size");
    EXPECT_EQ(strip.hint().format().color.value_or(0), 0x666666u);
    auto shot = ImageFunctions::imageToBitmapData(const_cast<EditableLabel&>(strip));
    EXPECT_EQ(shot->getPixel32(100, 25) & 0xFFFFFF, 0xFFFFFFu);
    // A width write without a label moves the plus arrow only.
    ComboBoxControl bare({std::string("a")}, "", 300);
    bare.setWidth(200);
    EXPECT_DOUBLE_EQ(bare.width(), 200);
    // The arrow's new place is 200 - 30, while the value area keeps the 240 it got from the
    // original width of 300.
    EXPECT_DOUBLE_EQ(bare.plusArrow().x(), 170);
    EXPECT_DOUBLE_EQ(bare.valueWidth(), 240);
    // A NaN width is ignored.
    bare.setWidth(NaN);
    EXPECT_DOUBLE_EQ(bare.width(), 200);
}

TEST_F(ValueControlsTest, EmptyComboShowsNothingAndSurvivesPresses) {
    auto combo = std::make_shared<ComboBoxControl>(std::vector<ComboItem>{}, "", 200);
    stage().addChild(combo);
    // Building a combo from an empty list is reported in the log, and the index then rests at 0
    // although no item is there.
    EXPECT_TRUE(logHas("empty list"));
    EXPECT_EQ(shown(*combo), "");
    press(combo->plusArrow());
    press(combo->minusArrow());
    combo->setValue(std::string("x"));
    EXPECT_EQ(combo->selectedIndex(), 0);
    EXPECT_EQ(ComboBoxControl::textOf(combo->value()), "");
    // A list replaced by a shorter one shows nothing rather than reading past it.
    ComboBoxControl shrunk({std::string("a"), std::string("b")}, "", 200, std::string("b"));
    shrunk.dataProvider = {std::string("a")};
    EXPECT_EQ(ComboBoxControl::textOf(shrunk.value()), "");
    shrunk.setShowTitleCase(true); // selects the last item of the new list
    EXPECT_EQ(shown(shrunk), "A");
}

TEST_F(ValueControlsTest, SpinnerClampsRoundsAndStepsWithEvents) {
    // The arguments are minimum, maximum, label, width, decimal places, step, suffix and starting
    // value; further on come the colour and whether typing is allowed. Starting at the maximum
    // lets the first plus press test the limit.
    auto spin = std::make_shared<SpinnerControl>(0, 30, "", 200, 0, 1, "", 30);
    stage().addChild(spin);
    auto& changes = watch(*spin);
    press(spin->plusArrow()); // held at the limit, still an event
    EXPECT_DOUBLE_EQ(spin->value(), 30);
    EXPECT_EQ(changes.count, 1);
    press(spin->minusArrow());
    EXPECT_DOUBLE_EQ(spin->value(), 29);
    EXPECT_EQ(changes.count, 2);
    // Holding an arrow steps once.
    host.input().pointerMove(centreOf(spin->minusArrow()).x, centreOf(spin->minusArrow()).y);
    host.input().pointerDown(centreOf(spin->minusArrow()).x, centreOf(spin->minusArrow()).y);
    // The pointer is still down here. The press itself took 29 to 28, and two more seconds must
    // not repeat it.
    loop.advance(2000);
    EXPECT_DOUBLE_EQ(spin->value(), 28);
    host.input().pointerUp(0, 0);

    struct Case {
        double written, stored;
        std::string text;
    };
    // One decimal place is kept, so 2.25 rounds up to 2.3 and 1.04 down to 1. The order of the
    // rows matters: NaN and infinity are refused, so the last two rows expect the 1 left by the
    // row before them.
    SpinnerControl seconds(0, 10, "", 200, 1, 0.1, "s");
    for (const Case& c : std::vector<Case>{{2.25, 2.3, "2.3s"},
                                           {-4, 0, "0.0s"},
                                           {99, 10, "10.0s"},
                                           {1.04, 1, "1.0s"},
                                           {NaN, 1, "1.0s"},
                                           {Inf, 1, "1.0s"}}) {
        seconds.setValue(c.written);
        EXPECT_DOUBLE_EQ(seconds.value(), c.stored) << c.written;
        EXPECT_EQ(seconds.valueText().text(), c.text) << c.written;
    }
    EXPECT_TRUE(logHas("refused"));
    // A write from code sends no event, unlike an arrow press or a typed answer.
    auto& quiet = watch(seconds);
    seconds.setValue(5);
    EXPECT_EQ(quiet.count, 0);
}

TEST_F(ValueControlsTest, SpinnerGeometryAndArrowShade) {
    SpinnerControl plain(0, 10, "", 200);
    // The value text fills the space between the arrows: 200 - 30 - 30 is 140, which puts the plus
    // arrow at 170.
    EXPECT_DOUBLE_EQ(plain.valueText().x(), 30);
    EXPECT_DOUBLE_EQ(plain.valueText().width(), 140);
    EXPECT_DOUBLE_EQ(plain.plusArrow().x(), 170);
    EXPECT_DOUBLE_EQ(plain.height(), 30);
    SpinnerControl labelled(0, 10, "Speed", 360, 0, 1, "", 0, -1, true, 120);
    EXPECT_DOUBLE_EQ(labelled.valueText().width(), 90);
    // The label starts 10 after the plus arrow, at 30 + 90 + 30 + 10, and takes the remaining 360
    // - 160.
    EXPECT_DOUBLE_EQ(labelled.label()->x(), 160);
    EXPECT_DOUBLE_EQ(labelled.label()->width(), 200);
    EXPECT_FALSE(labelled.lightArrows());
    SpinnerControl wideLabel(0, 10, "Speed", 360, 0, 1, "", 0, -1, true, 90, 200);
    // With a label of 200, the value text gets 360 - 200 - 60.
    EXPECT_DOUBLE_EQ(wideLabel.valueText().width(), 100);
    // A width write scales the whole control.
    wideLabel.setWidth(180);
    // 180 over the built width of 360 gives one half. This differs from the combo box, which is
    // laid out again and not scaled.
    EXPECT_NEAR(wideLabel.scaleX(), 0.5, 1e-9);
    struct Shade {
        int colour;
        bool light;
    };
    // The arrow shade follows how bright the given colour is; the -1 passed earlier selects the
    // same shade as the dark colours.
    for (const Shade& s : std::vector<Shade>{{0x000000, false}, {0x474747, false}, {0xFFFFFF, true}, {0xC0C0C0, true}})
        EXPECT_EQ(SpinnerControl(0, 1, "", 200, 0, 1, "", 0, s.colour).lightArrows(), s.light) << s.colour;
}

TEST_F(ValueControlsTest, SpinnerDialogTitles) {
    struct Case {
        std::string label, suffix, title;
    };
    // Without a label the title is "Value" with the suffix in brackets, copied as it is, including
    // a leading space. A suffix of spaces alone is dropped, and a label makes the suffix
    // irrelevant.
    for (const Case& c : std::vector<Case>{{"Frame rate", " fps", "Frame rate"},
                                           {"", " fps", "Value ( fps)"},
                                           {"", "", "Value"},
                                           {"", "  ", "Value"},
                                           {"Text spacing", "px", "Value (px)"}})
        EXPECT_EQ(SpinnerControl(0, 100, c.label, 300, 0, 1, c.suffix).dialogTitle(), c.title) << c.label;
}

TEST_F(ValueControlsTest, SpinnerTypedAnswers) {
    struct Case {
        double min, max, before;
        std::string typed;
        double after;
    };
    // The whole answer has to be a finite number: "4x" is refused, not read as 4, and the old 12
    // stays. Accepted numbers are then rounded and held to the range, so "-100.4" gives -100 and
    // "-4000" gives -3600.
    for (const Case& c : std::vector<Case>{{0, 100, 12, "40", 40},
                                           {0, 100, 12, "kittens", 12},
                                           {0, 100, 12, "4x", 12},
                                           {0, 100, 12, "-5", 0},
                                           {-180, 180, 12, "-30", -30},
                                           {0, 100, 12, "250", 100},
                                           {0, 100, 12, "Infinity", 12},
                                           {0, 100, 12, "NaN", 12},
                                           {-100, 100, 12, "-100.4", -100},
                                           {-3600, 3600, 12, "-4000", -3600}}) {
        SpinnerControl spin(c.min, c.max, "", 200, 0, 1, "", c.before);
        auto& changes = watch(spin);
        spin.takeAnswer(c.typed);
        EXPECT_DOUBLE_EQ(spin.value(), c.after) << c.typed;
        // A refused answer still sends its one event, so listeners cannot take an event as proof
        // that the value changed.
        EXPECT_EQ(changes.count, 1) << c.typed;
    }
}

TEST_F(ValueControlsTest, SpinnerValuePressAsksThroughTheInputDialog) {
    auto spin = std::make_shared<SpinnerControl>(-180, 180, "", 200, 0, 1, " deg", 15);
    stage().addChild(spin);
    auto& changes = watch(*spin);
    press(spin->valueText());
    // The dialog can be fetched right after the press; its input and buttons are used only after
    // the 600 ms advance.
    auto d = InputDialog::dialog();
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->width(), 200);
    EXPECT_EQ(d->titleLabel()->text(), "Value ( deg)");
    loop.advance(600);
    ASSERT_TRUE(InputDialog::input());
    // The input is filled with the bare number, without the " deg" suffix.
    EXPECT_EQ(InputDialog::input()->text(), "15");
    InputDialog::input()->setText("-30");
    press(*dialogButton(*d, IconTick));
    EXPECT_DOUBLE_EQ(spin->value(), -30);
    EXPECT_EQ(changes.count, 1);
    // The dialog is dropped only after its closing time has run, so checking for null straight
    // after the tick would be too early.
    loop.advance(600);
    EXPECT_EQ(InputDialog::dialog(), nullptr);

    // The cross closes without an answer.
    press(spin->valueText());
    auto second = InputDialog::dialog();
    ASSERT_TRUE(second);
    loop.advance(600);
    press(*dialogButton(*second, IconCross));
    EXPECT_EQ(changes.count, 1);
    // Lets the second dialog finish closing; otherwise the null check below could see it instead
    // of testing the new spinner.
    loop.advance(600);

    // Typing off: no dialog.
    auto fixed = std::make_shared<SpinnerControl>(0, 10, "", 200, 0, 1, "", 0, -1, false);
    // Moved below the first spinner, which still occupies the top of the stage and would share the
    // press.
    fixed->setY(100);
    stage().addChild(fixed);
    press(fixed->valueText());
    EXPECT_EQ(InputDialog::dialog(), nullptr);
}

TEST_F(ValueControlsTest, SpinnerGoneBeforeTheAnswerIsLeftAlone) {
    auto spin = std::make_shared<SpinnerControl>(0, 10, "", 200);
    stage().addChild(spin);
    press(spin->valueText());
    auto d = InputDialog::dialog();
    ASSERT_TRUE(d);
    loop.advance(600);
    // The stage and this test both hold the spinner, so both references must go for it to be freed
    // while its dialog is still open.
    stage().removeChild(spin.get());
    spin.reset();
    InputDialog::input()->setText("4");
    press(*dialogButton(*d, IconTick)); // must not reach the freed spinner
    loop.advance(600);
    EXPECT_EQ(InputDialog::dialog(), nullptr);
}

TEST_F(ValueControlsTest, TickboxFlipsOnPressOnly) {
    auto tick = std::make_shared<TickboxControl>(200, "Loop", true);
    stage().addChild(tick);
    // Frame 2 is the ticked picture and frame 1 the empty one.
    EXPECT_EQ(tick->box().currentFrame(), 2);
    EXPECT_DOUBLE_EQ(tick->box().y(), 5);
    ASSERT_TRUE(tick->label());
    EXPECT_DOUBLE_EQ(tick->label()->x(), 25);
    EXPECT_DOUBLE_EQ(tick->label()->width(), 160);
    auto& changes = watch(*tick);
    pressAt({5, 15}); // on the box
    EXPECT_FALSE(tick->value());
    EXPECT_EQ(tick->box().currentFrame(), 1);
    EXPECT_EQ(changes.count, 1);
    pressAt({60, 15}); // on the label
    EXPECT_TRUE(tick->value());
    EXPECT_EQ(changes.count, 2);
    // A write from code redraws the box but sends no event.
    tick->setValue(false);
    EXPECT_EQ(tick->box().currentFrame(), 1);
    EXPECT_EQ(changes.count, 2);
    double w = tick->width();
    // Size writes are ignored: the width stays as it was and the height remains 30.
    tick->setWidth(900);
    tick->setHeight(900);
    EXPECT_DOUBLE_EQ(tick->width(), w);
    EXPECT_DOUBLE_EQ(tick->height(), 30);
    // A control only 30 wide gets no label at all.
    EXPECT_EQ(TickboxControl(30, "x").label(), nullptr);
    tick->setEnabled(false);
    pressAt({5, 15});
    EXPECT_EQ(changes.count, 2);
    EXPECT_DOUBLE_EQ(tick->alpha(), 0.33);
}

TEST_F(ValueControlsTest, TextSwitchRowSelectsOneAtATime) {
    auto row = std::make_shared<TextSwitchCollection>(std::vector<std::string>{"Draw", "Move in", "Morph"}, 300);
    stage().addChild(row);
    loop.advance(20); // the layout pass
    // The row reports no size of its own; only its switches have one. Three of them share 300, so
    // they start at 0, 100 and 200.
    EXPECT_DOUBLE_EQ(row->width(), 0);
    EXPECT_DOUBLE_EQ(row->height(), 0);
    const auto& sw = row->switches();
    ASSERT_EQ(sw.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(sw[std::size_t(i)]->x(), 100.0 * i);
        EXPECT_NEAR(sw[std::size_t(i)]->width(), 100, 1.5);
        EXPECT_EQ(sw[std::size_t(i)]->value(), i == 0);
    }
    // Captions are shown in capitals whatever the case of the text given.
    EXPECT_EQ(sw[1]->caption().text(), "MOVE IN");
    auto& changes = watch(*row);
    press(*sw[2]);
    EXPECT_EQ(row->selectedIndex(), 2);
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(sw[0]->value());
    EXPECT_FALSE(sw[1]->value());
    EXPECT_TRUE(sw[2]->value());
    press(*sw[2]); // already selected: nothing
    EXPECT_EQ(changes.count, 1);
    row->setSelectedIndex(1); // no event
    EXPECT_TRUE(sw[1]->value());
    EXPECT_FALSE(sw[2]->value());
    EXPECT_EQ(changes.count, 1);
    // An index outside the row is ignored and the selection stays at 1, where a combo box would
    // move to its first item.
    row->setSelectedIndex(9);
    EXPECT_EQ(row->selectedIndex(), 1);
    row->disableIndex(2);
    EXPECT_DOUBLE_EQ(sw[2]->alpha(), 0.33);
    // A disabled switch is dimmed and no longer reacts to a press.
    press(*sw[2]);
    EXPECT_EQ(row->selectedIndex(), 1);
    EXPECT_EQ(changes.count, 1);
    row->disableIndex(-1);
    // An empty row is allowed: it has no switches and leaves a note in the log.
    TextSwitchCollection none({}, 300);
    EXPECT_TRUE(none.switches().empty());
    EXPECT_TRUE(logHas("no texts"));
}

TEST_F(ValueControlsTest, TextSwitchHoverShowsTheOverlay) {
    auto sw = std::make_shared<TextSwitch>("move", false, 100);
    stage().addChild(sw);
    EXPECT_FALSE(sw->overlayShown());
    host.input().pointerMove(50, 15);
    EXPECT_TRUE(sw->overlayShown());
    EXPECT_EQ(sw->caption().format().color.value_or(0), 0xFFFFFFu);
    host.input().pointerMove(500, 500);
    EXPECT_FALSE(sw->overlayShown());
    EXPECT_EQ(sw->caption().format().color.value_or(0), 0x474747u);
    // A selected switch keeps its overlay once the pointer has left, while an unselected one loses
    // it and returns to the grey caption.
    sw->setValue(true);
    host.input().pointerMove(50, 15);
    host.input().pointerMove(500, 500);
    EXPECT_TRUE(sw->overlayShown());
}

TEST_F(ValueControlsTest, ColourSwatchPressOnlyTells) {
    auto swatch = std::make_shared<ColourPickerControl>(0x3366CC, 200, "Paper");
    stage().addChild(swatch);
    auto& changes = watch(*swatch);
    // The press only announces itself through the change event; picking a colour and writing it
    // back is left to the listener. That write sends no event, so a listener may set the value
    // without calling itself again.
    press(swatch->swatch());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(swatch->value(), 0x3366CCu);
    swatch->setValue(0xFF0000);
    EXPECT_EQ(changes.count, 1);
    auto shot = ImageFunctions::imageToBitmapData(*swatch);
    // The picture is taken after the write, so it shows that the swatch was redrawn in the new
    // colour.
    EXPECT_EQ(shot->getPixel32(15, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_DOUBLE_EQ(swatch->label()->x(), 35);
    EXPECT_DOUBLE_EQ(swatch->label()->width(), 165);
}

// Adds slider helpers to the value control fixture, so the event counters work here too.
class SliderTest : public ValueControlsTest {
protected:
    // The slider is already on the stage when it is returned, and both the stage and the caller
    // hold it. A test that wants it freed must drop both references.
    std::shared_ptr<SliderControl> slider(double min = 0, double max = 1, double v = 0, double w = 200) {
        auto s = std::make_shared<SliderControl>(min, max, v, w);
        s->setY(100);
        stage().addChild(s);
        return s;
    }
    // The distance the knob's left edge can move. A value sits at its share of the range times
    // this distance, so 0.5 on a range of 0 to 1 is half of it.
    double travel(const SliderControl& s) { return s.lineWidth() - s.knob().width(); }
    // Presses without releasing, so the drag is still running on return and the test has to end
    // it.
    void grabKnob(const SliderControl& s) {
        pv::Point p = centreOf(s.knob());
        host.input().pointerMove(p.x, p.y);
        host.input().pointerDown(p.x, p.y);
    }
};

TEST_F(SliderTest, WritesPlaceTheKnobAndAlwaysDispatch) {
    auto s = slider();
    auto& changes = watch(*s);
    s->setValue(0.5);
    EXPECT_NEAR(s->knob().x(), travel(*s) / 2, 1e-9);
    s->setValue(0.5);
    // Writing the same value again still counts as a change event.
    EXPECT_EQ(changes.count, 2);
    s->setValue(2); // not clamped
    EXPECT_DOUBLE_EQ(s->value(), 2);
    // NaN is refused without an event, so the count stays at the three writes before it.
    s->setValue(NaN);
    EXPECT_DOUBLE_EQ(s->value(), 2);
    EXPECT_EQ(changes.count, 3);
    s->setValue(0.25);
    s->setWidth(400); // re-laid out and rewritten
    EXPECT_EQ(changes.count, 5);
    EXPECT_DOUBLE_EQ(s->endCap().x(), 400);
    EXPECT_DOUBLE_EQ(s->lineWidth(), 400 - s->endCap().width());
    // The value 0.25 keeps its share of the range, so the knob stands at a quarter of the new,
    // longer travel.
    EXPECT_NEAR(s->knob().x(), travel(*s) / 4, 1e-9);
    EXPECT_NEAR(s->line().width(), s->lineWidth(), 1e-6);
    // A negative width leaves the layout untouched.
    s->setWidth(-3);
    EXPECT_DOUBLE_EQ(s->endCap().x(), 400);
}

TEST_F(SliderTest, EndPictureTakesRoomFromTheLine) {
    auto speaker = ImageFunctions::createSpriteBox(16, 16, 0x474747);
    SliderControl s(0, 1, 0, 200, speaker);
    // The cap width is read from the control because the line and the picture are both placed from
    // it. The picture takes 16 plus a gap of 2, so the cap moves from 200 to 182; with a cap of 6
    // the line is 178 long and the picture starts at 190.
    const double cap = s.endCap().width();
    EXPECT_DOUBLE_EQ(s.endCap().x(), 200 - 18);
    EXPECT_DOUBLE_EQ(s.lineWidth(), 200 - cap - 16);
    EXPECT_DOUBLE_EQ(speaker->x(), 200 - 18 + cap + 2);
}

TEST_F(SliderTest, DragSamplesEvery80msAndEndsOnRelease) {
    auto s = slider();
    auto& changes = watch(*s);
    grabKnob(*s);
    EXPECT_TRUE(s->dragging());
    pv::Point p = centreOf(s->knob());
    // The pointer moves by half the travel from the knob's centre, so the next sample should read
    // 0.5.
    host.input().pointerMove(p.x + travel(*s) / 2, p.y);
    EXPECT_EQ(changes.count, 0); // sampled by the timer, not on the move
    loop.advance(80);
    EXPECT_NEAR(s->value(), 0.5, 1e-9);
    EXPECT_EQ(changes.count, 1);
    // Two more timer ticks pass with the pointer at rest.
    loop.advance(160); // no change, no event
    EXPECT_EQ(changes.count, 1);
    host.input().pointerMove(p.x + travel(*s) + 5, p.y); // past the end, still on the control
    host.input().pointerUp(p.x + travel(*s) + 5, p.y);   // the last tick
    // The release takes a last sample by itself, with no clock advance. Dragging holds the value
    // to the range, while a direct write, such as the 2 in the test above, is stored as given.
    EXPECT_DOUBLE_EQ(s->value(), 1);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(s->dragging());
    // Once the drag is over, moving back to the start must not be sampled.
    host.input().pointerMove(p.x, p.y);
    loop.advance(500);
    EXPECT_DOUBLE_EQ(s->value(), 1);
}

TEST_F(SliderTest, DragEndsWhenTheReleaseNeverReachesIt) {
    enum How { LeaveControl, LeaveWindow, Disable, Remove, Free };
    // Each way of losing the pointer gets a new slider and a new press, and no release is sent
    // before the checks.
    for (How how : {LeaveControl, LeaveWindow, Disable, Remove, Free}) {
        auto s = slider();
        grabKnob(*s);
        ASSERT_TRUE(s->dragging()) << how;
        switch (how) {
        case LeaveControl: host.input().pointerMove(600, 600); break;
        case LeaveWindow: host.input().pointerLeave(); break;
        case Disable: s->setEnabled(false); break;
        case Remove: stage().removeChild(s.get()); break;
        case Free:
            stage().removeChild(s.get());
            // Drops the last reference held here in the middle of a drag, so the advance below
            // runs the clock with the slider gone.
            s.reset();
            break;
        }
        if (s) {
            EXPECT_FALSE(s->dragging()) << how;
        }
        loop.advance(400); // no timer left running on a stopped or freed slider
        if (s) stage().removeChild(s.get());
        // Lifts the button still held from this round, so that the next grab begins with a new
        // press.
        host.input().pointerUp(0, 0);
    }
    // A release anywhere on the stage ends it too.
    auto s = slider();
    grabKnob(*s);
    host.input().pointerUp(600, 600);
    EXPECT_FALSE(s->dragging());
}

TEST_F(SliderTest, NoRoomOrNoRangeKeepsTheKnobAtTheStart) {
    struct Case {
        double min, max, width, value;
    };
    // The rows are an empty range, a width too small for the knob to move, no width at all and a
    // reversed range. The first would divide by a zero range and the next two have no travel to
    // divide by, so the value has to stay finite.
    for (const Case& c : std::vector<Case>{{5, 5, 200, 5}, {0, 1, 10, 0.5}, {0, 1, 0, 1}, {3, 1, 200, 2}}) {
        auto s = slider(c.min, c.max, c.value, c.width);
        EXPECT_DOUBLE_EQ(s->knob().x(), 0) << c.min << " " << c.max << " " << c.width;
        EXPECT_TRUE(std::isfinite(s->value()));
        grabKnob(*s);
        host.input().pointerMove(centreOf(s->knob()).x + 50, centreOf(s->knob()).y);
        loop.advance(80);
        host.input().pointerUp(0, 0);
        EXPECT_TRUE(std::isfinite(s->value()));
        // With no range or no room, the drag leaves the value at the minimum, so 0.5 on a width of
        // 10 ends as 0. The reversed range has room to move, so only its finiteness is checked.
        if (c.width <= 20 || c.max == c.min) {
            EXPECT_DOUBLE_EQ(s->value(), c.min);
        }
        stage().removeChild(s.get());
    }
}

} // namespace

namespace {

// Each picture the value controls and the zoom bar draw with is built in.
TEST_F(ValueControlsTest, ControlArtworkIsBuiltIn) {
    // A width of 0 in the table means no exact size is expected, only that the picture is not
    // empty.
    struct Case {
        const IconClass& icon;
        double width;
    };
    for (const Case& c : std::vector<Case>{{AssetComboMinus, 30}, {AssetComboPlus, 30}, {AssetComboMinusLight, 30},
                                           {AssetComboPlusLight, 30}, {AssetTickBoxControl, 20}, {AssetSliderStart, 6},
                                           {AssetSliderLine, 100}, {AssetSliderEnd, 6}, {AssetSliderNob, 18},
                                           {IconMoveLeft, 0}, {IconMoveUp, 0}, {IconMoveDown, 0}, {IconMoveRight, 0},
                                           {IconWarning, 0}, {IconMinus, 0}, {IconZoomToFit, 0}}) {
        auto clip = c.icon.create();
        EXPECT_GT(clip->width(), 0) << c.icon.name();
        if (c.width > 0) {
            EXPECT_NEAR(clip->width(), c.width, 0.5) << c.icon.name();
        }
    }
    // Checked after the whole table, so one unknown clip among them is enough to fail. The fixture
    // resets the log before each test, so older entries do not count.
    EXPECT_FALSE(logHas("unknown drawn clip"));
    auto box = AssetTickBoxControl.create();
    // The two frames are the empty and ticked states the tickbox switches between.
    EXPECT_EQ(box->totalFrames(), 2);
    // The cap is drawn to the left of its own origin, which is why a slider 400 wide places it at
    // exactly x 400.
    EXPECT_LT(AssetSliderEnd.create()->getBounds(nullptr).x, 0); // ends at its origin
}

} // namespace
