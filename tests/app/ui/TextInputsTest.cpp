/*
 * Exercises the text entry controls on a headless stage. Text arrives either through a control's
 * setter, straight into its inner field, or as simulated keys from host.input(), and the outcome
 * is read back from the control, the field or the pixels of a stage snapshot. Timers and fades
 * move only when loop.advance pushes the manual clock, so checks that depend on them must advance
 * first.
 */
#include "UiFixture.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/controls/text/SearchControl.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/text/TextField.h"

namespace {

class TextInputsTest : public UiTest {};

TEST_F(TextInputsTest, PromptShowsWhileEmpty) {
    auto input = std::make_shared<PowerInput>("Name", "");
    ASSERT_NE(input->prompt(), nullptr);
    EXPECT_TRUE(input->prompt()->visible());
    input->setText(" ");
    EXPECT_FALSE(input->prompt()->visible());
    input->setText("");
    EXPECT_TRUE(input->prompt()->visible());
    EXPECT_FALSE(input->promptTimerRunning());
    stage().addChild(input);
    EXPECT_TRUE(input->promptTimerRunning());
    // The prompt is now out of date until the control's timer next looks at the field, which is
    // why both field writes are followed by 150 ms of clock time.
    input->field().setText("typed"); // as a user edit would, without the text setter
    loop.advance(150);
    EXPECT_FALSE(input->prompt()->visible());
    input->field().setText("");
    loop.advance(150);
    EXPECT_TRUE(input->prompt()->visible());
    stage().removeChild(input.get());
    EXPECT_FALSE(input->promptTimerRunning());
    PowerInput bare("", "x");
    EXPECT_EQ(bare.prompt(), nullptr);
    // With no prompt there is nothing to poll for, so being on the stage does not start the timer.
    auto bareOnStage = std::make_shared<PowerInput>("", "");
    stage().addChild(bareOnStage);
    EXPECT_FALSE(bareOnStage->promptTimerRunning());
}

TEST_F(TextInputsTest, ReadsFixedSizeAndDrawsTheWrittenOne) {
    PowerInput input("p");
    input.setWidth(240);
    // The reported size stays 300 x 50 whatever is written; the written size is kept in boxWidth
    // and boxHeight. The inner field is 40 narrower and 20 lower than the box: 240 gives 200 and
    // 120 gives 100.
    EXPECT_DOUBLE_EQ(input.width(), 300);
    EXPECT_DOUBLE_EQ(input.height(), 50);
    EXPECT_DOUBLE_EQ(input.boxWidth(), 240);
    EXPECT_DOUBLE_EQ(input.field().boxWidth(), 200);
    input.setHeight(120);
    EXPECT_DOUBLE_EQ(input.field().boxHeight(), 100);
    // NaN and negative sizes are ignored, leaving the last good 240 x 120.
    input.setWidth(NAN);
    input.setHeight(-1);
    EXPECT_DOUBLE_EQ(input.boxWidth(), 240);
    EXPECT_DOUBLE_EQ(input.boxHeight(), 120);
    pv::Rectangle b = input.graphics().bounds(false);
    EXPECT_DOUBLE_EQ(b.width, 240);
    EXPECT_DOUBLE_EQ(b.height, 120);
}

TEST_F(TextInputsTest, ErrorColourClearsOnEveryTextWrite) {
    auto input = std::make_shared<PowerInput>("p");
    stage().addChild(input);
    // The input sits at the stage origin, so this point lies inside its box near the top edge.
    auto fillAt = [&] { return host.snapshot()->getPixel(150, 5); };
    EXPECT_EQ(fillAt(), 0xFFFFFFu);
    input->setError(true);
    EXPECT_EQ(fillAt(), ColourPalette::ERRORS);
    input->setText("again");
    EXPECT_FALSE(input->error());
    EXPECT_EQ(fillAt(), 0xFFFFFFu);
}

TEST_F(TextInputsTest, TypingRespectsMaxCharsReadOnlyAndEnter) {
    auto input = std::make_shared<PowerInput>("p");
    stage().addChild(input);
    input->setMaxChars(6);
    input->setFocus();
    host.input().textInput("abcdefgh");
    EXPECT_EQ(input->text(), "abcdef");
    // Enter must not add a line break to the text.
    host.input().keyDown(13);
    EXPECT_EQ(input->text(), "abcdef");
    input->setEditable(false);
    host.input().textInput("z");
    EXPECT_EQ(input->text(), "abcdef");
    EXPECT_FALSE(input->field().selectable());
    input->setPassword(true);
    EXPECT_EQ(input->field().displayedText().find("abc"), std::string::npos);
}

TEST_F(TextInputsTest, SearchBoxActsOnlyOnANonBlankText) {
    std::vector<bool> calls; // with an event?
    auto search = std::make_shared<SearchControl>("", [&](pv::MouseEvent* e) { calls.push_back(e != nullptr); });
    stage().addChild(search);
    loop.advance(10);
    ASSERT_NE(search->input().prompt(), nullptr);
    EXPECT_EQ(search->input().prompt()->text(), "Search...");
    EXPECT_DOUBLE_EQ(search->button().x(), 250);
    EXPECT_DOUBLE_EQ(search->input().boxWidth(), 240);
    search->input().setText("   ");
    search->setError(true);
    // Three spaces count as blank: the press makes no callback, yet it does clear the error set
    // just above.
    press(search->button());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(search->input().error());
    search->input().setText("  cats ");
    EXPECT_EQ(search->searchString(), "cats");
    search->input().setFocus();
    host.input().keyDown(13);
    press(search->button());
    // Enter calls back with a null event and comes first; the button press passes its real event.
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    search->clear();
    EXPECT_TRUE(search->input().prompt()->visible());
}

TEST_F(TextInputsTest, DialogFocusesTheInputAfterItsFadeIn) {
    auto d = std::make_shared<DialogBase>(IconClass{});
    stage().addChild(d);
    auto input = std::make_shared<PowerInput>("p");
    d->addContentChild(input, Alignment::ALIGN_TOP);
    loop.advance(600);
    // Focus lands on the inner field, not on the PowerInput, because the field is what receives
    // typed text.
    EXPECT_EQ(stage().focus(), &input->field());
    host.input().textInput("hi");
    EXPECT_EQ(input->text(), "hi");
}

} // namespace
