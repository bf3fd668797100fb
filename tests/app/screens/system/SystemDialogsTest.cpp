/*
 * Checks the message box and the text input dialog: which buttons they get, how these close them
 * and call the handlers, how stacked dialogs behave, and how a box grows on a dense phone screen.
 * A test opens a dialog through its static show, advances the loop by 600 so that it settles,
 * presses a button, and advances again before it expects the dialog to be gone. The input dialog
 * is reached through static members that follow the newest one, so the last tests check when these
 * are set, kept and cleared.
 */
#include "UiFixture.h"
#include "app/screens/system/InputDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/utilities/ImageFunctions.h"

#include <algorithm>

namespace {

class SystemDialogsTest : public UiTest {
protected:
    std::shared_ptr<BookButton> button(DialogBase& d, const IconClass& ic) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == ic) return b;
        return nullptr;
    }
    // The open list holds plain pointers, so the address is compared. The caller's shared_ptr
    // keeps the dialog alive, so no other dialog can have the same address meanwhile.
    bool listed(const std::shared_ptr<DialogBase>& d) {
        auto& l = DialogBase::dialogsOpen();
        return std::find(l.begin(), l.end(), d.get()) != l.end();
    }
};

TEST_F(SystemDialogsTest, MessageBoxClosesOnItsOnlyButton) {
    struct Case {
        bool tick, cross;
    };
    // The cross is pressed wherever there is one, so with both buttons the result must be one
    // cross and no tick. The counters start again for each case.
    for (Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        int ticks = 0, crosses = 0;
        auto box = InstantDialog::show("Title", "Text", c.tick, c.cross, [&](pv::MouseEvent*) { ++ticks; },
                                       [&](pv::MouseEvent*) { ++crosses; });
        EXPECT_EQ(box->parent(), &stage());
        EXPECT_DOUBLE_EQ(box->width(), 480);
        EXPECT_DOUBLE_EQ(box->height(), 190);
        loop.advance(600);
        EXPECT_EQ(bool(button(*box, IconTick)), c.tick);
        EXPECT_EQ(bool(button(*box, IconCross)), c.cross);
        press(*button(*box, c.cross ? IconCross : IconTick));
        EXPECT_EQ(crosses, c.cross ? 1 : 0);
        EXPECT_EQ(ticks, c.cross ? 0 : 1);
        loop.advance(600);
        // Leaving the list and the stage is checked only after the loop has moved on, since the
        // box takes time to close.
        EXPECT_FALSE(listed(box));
        EXPECT_EQ(box->parent(), nullptr);
    }
}

TEST_F(SystemDialogsTest, MessageBoxTextAndExtraButton) {
    int extra = 0;
    auto box = InstantDialog::show("T", "Some words", true, false, {}, {}, "More", [&](pv::MouseEvent*) { ++extra; });
    loop.advance(600);
    auto text = std::dynamic_pointer_cast<BookText>(box->content().getChildAt(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Some words");
    EXPECT_TRUE(text->wordWrap());
    EXPECT_FALSE(text->selectable());
    std::shared_ptr<TextButton> more;
    // Picks out the extra button by its class, as it has no icon to search for. Its x of 0 puts it
    // at the left end of the toolbar.
    for (auto& c : box->toolbarBottom->children())
        if (auto t = std::dynamic_pointer_cast<TextButton>(c)) more = t;
    ASSERT_TRUE(more);
    EXPECT_DOUBLE_EQ(more->x(), 0);
    press(*more);
    EXPECT_EQ(extra, 1);
}

TEST_F(SystemDialogsTest, ANewerBoxLiesAboveAndClosesAlone) {
    auto older = InstantDialog::show("Old", "x", false, true);
    auto newer = InstantDialog::show("New", "y", false, true);
    EXPECT_GT(stage().getChildIndex(newer.get()), stage().getChildIndex(older.get()));
    loop.advance(600);
    press(*button(*newer, IconCross)); // both crosses share a place: the newer one takes it
    loop.advance(600);
    EXPECT_FALSE(listed(newer));
    EXPECT_TRUE(listed(older));
    EXPECT_EQ(older->parent(), &stage());
    EXPECT_FALSE(older->hiding());
}

TEST_F(SystemDialogsTest, PhoneScaleEnlargesTheBoxOverAFullBlankout) {
    // These values must be set before resizedScreen, which works out the scale. 1920 by 1080 at
    // 445 dpi gives a screen of 768 by 432 units, a factor of 2.5. The box of 480 by 190 then
    // covers 1200 by 475 pixels and stands 360 from the left.
    DrawGlobals::deviceResolutionX = 1920;
    DrawGlobals::deviceResolutionY = 1080;
    DrawGlobals::deviceDpi = 445;
    host.resize(1920, 1080);
    DrawGlobals::resizedScreen();
    ASSERT_EQ(DrawGlobals::screenWidth, 768);
    ASSERT_EQ(DrawGlobals::screenHeight, 432);
    auto box = InstantDialog::show("T", "x", true, false);
    loop.advance(600);
    pv::Rectangle panel = box->panel().getBounds(&stage());
    EXPECT_NEAR(panel.width, 1200, 1e-6);
    EXPECT_NEAR(panel.height, 475, 1e-6);
    EXPECT_NEAR(panel.x, (1920 - 1200) / 2.0, 1e-6);
    pv::Rectangle blank = box->blankoutBox()->getBounds(&stage());
    EXPECT_NEAR(blank.width, 1920, 1e-6);
    EXPECT_NEAR(blank.height, 1080, 1e-6);
    // Static values, set back to zero so that the phone's scale does not reach later tests.
    DrawGlobals::deviceResolutionX = DrawGlobals::deviceResolutionY = 0;
    DrawGlobals::deviceDpi = 0;
}

TEST_F(SystemDialogsTest, InputDialogAnswersWithTheTrimmedText) {
    std::vector<std::string> answers;
    int cancels = 0;
    auto d = InputDialog::show(IconAdd, "Folder", "Name", "  ", [&](const std::string& a) { answers.push_back(a); },
                               [&](pv::MouseEvent*) { ++cancels; });
    EXPECT_DOUBLE_EQ(d->width(), 440);
    EXPECT_EQ(InputDialog::dialog(), d);
    loop.advance(600);
    ASSERT_TRUE(InputDialog::input());
    EXPECT_EQ(stage().focus(), &InputDialog::input()->field());
    press(*button(*d, IconTick)); // blank: stays open
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(d->hiding());
    InputDialog::input()->setFocus(); // the press focused the tick
    // Typed text goes to the field that has the focus. With the blanks already there, the field
    // holds more than the word, but the answer is just Holiday, without the spaces and the tab.
    host.input().textInput("  Holiday\t");
    press(*button(*d, IconTick));
    EXPECT_EQ(answers, (std::vector<std::string>{"Holiday"}));
    EXPECT_TRUE(d->hiding());
    loop.advance(600);
    // The static members are cleared once the dialog has gone, not at the press.
    EXPECT_EQ(InputDialog::dialog(), nullptr);
    EXPECT_EQ(InputDialog::input(), nullptr);
    EXPECT_FALSE(bool(InputDialog::answerFunction()));
    auto narrow = InputDialog::show(IconClass{}, "Value", "Enter value", "12", {}, [&](pv::MouseEvent*) { ++cancels; },
                                    200);
    EXPECT_DOUBLE_EQ(narrow->width(), 200);
    loop.advance(600);
    press(*button(*narrow, IconCross));
    // Counts both dialogs: the first was closed by its tick and added nothing.
    EXPECT_EQ(cancels, 1);
}

TEST_F(SystemDialogsTest, TwoInputDialogsEachKeepTheirOwn) {
    std::vector<std::string> first, second;
    auto a = InputDialog::show(IconClass{}, "A", "p", "one", [&](const std::string& s) { first.push_back(s); });
    auto b = InputDialog::show(IconClass{}, "B", "p", "two", [&](const std::string& s) { second.push_back(s); });
    loop.advance(600);
    EXPECT_EQ(InputDialog::dialog(), b);
    // The older one (beneath) answers with its own text and function.
    a->setMouseChildren(true);
    // The newer dialog lies on top and would take the press, so the older one is moved to the last
    // child index, which is the front.
    stage().setChildIndex(a.get(), stage().numChildren() - 1);
    press(*button(*a, IconTick));
    loop.advance(600);
    EXPECT_EQ(first, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(second.empty());
    // Its leaving does not clear the newer dialog's members.
    EXPECT_EQ(InputDialog::dialog(), b);
    ASSERT_TRUE(InputDialog::input());
    EXPECT_EQ(InputDialog::input()->text(), "two");
    press(*button(*b, IconTick));
    EXPECT_EQ(second, (std::vector<std::string>{"two"}));
}

} // namespace
