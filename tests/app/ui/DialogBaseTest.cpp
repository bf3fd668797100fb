/*
 * Follows dialogs from opening to removal: geometry, fading, the list of open dialogs, buttons,
 * title, status, progress and focus. Most tests open a dialog on the stage, advance the loop past
 * the fade-in, then press buttons found by their icon or read the parts. The list of open dialogs,
 * the screen size and the collector address are shared state, so they carry over from one dialog
 * to the next. A hidden dialog stays listed and on the stage until its fade has finished.
 */
#include "UiFixture.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/FocusTarget.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/dataStore/GoogleLog.h"
#include "platform/net/FakeServer.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>

namespace {

class DialogBaseTest : public UiTest {
protected:
    // The stage holds a reference too, so dropping the returned pointer doesn't destroy the
    // dialog; it has to be hidden or removed first.
    std::shared_ptr<DialogBase> open(double w = 640, double h = 480, double border = 20) {
        auto d = std::make_shared<DialogBase>(IconExclaim, true, true, w, h, false, border);
        stage().addChild(d);
        return d;
    }
    // Compares addresses only and never reads through the pointer.
    bool listed(const DialogBase* d) {
        auto& l = DialogBase::dialogsOpen();
        return std::find(l.begin(), l.end(), d) != l.end();
    }
    // Looks for the button by its icon among the direct children of the bottom bar, skipping
    // whatever isn't a BookButton. Returns null when there is none, so callers check it or rely on
    // having added one.
    std::shared_ptr<BookButton> bottomButton(DialogBase& d, const IconClass& ic) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == ic) return b;
        return nullptr;
    }
};

TEST_F(DialogBaseTest, GeometryOfRequestedSizes) {
    struct Case {
        double w, h;
        double panelX, panelY, panelW, panelH;
        bool blankout;
    };
    // On a screen of 1024 by 768 a width of 640 is centred at (1024 - 640) / 2 = 192. A width of
    // 2000 is cut to 1024, 0 means the screen less 25 on each side, and -1 means all of it, where
    // no blankout is made.
    for (Case c : {Case{640, 480, 192, 144, 640, 480, true}, Case{2000, 480, 0, 144, 1024, 480, true},
                   Case{0, 0, 25, 25, 974, 718, true}, Case{-1, -1, 0, 0, 1024, 768, false}}) {
        auto d = open(c.w, c.h);
        loop.advance(10);
        EXPECT_DOUBLE_EQ(d->panel().x(), c.panelX) << c.w;
        EXPECT_DOUBLE_EQ(d->panel().y(), c.panelY) << c.w;
        EXPECT_DOUBLE_EQ(d->width(), c.panelW) << c.w;
        EXPECT_DOUBLE_EQ(d->height(), c.panelH) << c.w;
        EXPECT_EQ(d->blankoutBox() != nullptr, c.blankout) << c.w;
        if (c.blankout) {
            EXPECT_DOUBLE_EQ(d->blankoutBox()->width(), 1024);
            EXPECT_DOUBLE_EQ(d->blankoutBox()->height(), 768);
        }
        // Without the fade the dialog goes at once, so the next case starts without it.
        d->hide(false);
    }
}

// NaN and a negative other than -1 are handled like -1, with a note in the log, so neither can
// reach the layout sums.
TEST_F(DialogBaseTest, UnusableRequestedSizesTakeTheWholeScreen) {
    auto d = open(NAN, -7);
    loop.advance(10);
    EXPECT_DOUBLE_EQ(d->width(), 1024);
    EXPECT_DOUBLE_EQ(d->height(), 768);
    EXPECT_EQ(d->blankoutBox(), nullptr);
    EXPECT_TRUE(logHas("taken as the whole size"));
}

TEST_F(DialogBaseTest, ContentAreaByBorder) {
    struct Case {
        double border, x, y, w, h;
    };
    // Borders of 20 and 0 leave room for the two 50-high bars, as in 480 - 100 - 40 = 340. A
    // border of 10 doesn't: the content starts at y 10 and is 480 - 20 = 460 high, so it runs
    // beneath them.
    for (Case c : {Case{20, 20, 70, 600, 340}, Case{0, 0, 50, 640, 380}, Case{10, 10, 10, 620, 460}}) {
        auto d = open(640, 480, c.border);
        loop.advance(10);
        EXPECT_DOUBLE_EQ(d->content().x(), c.x) << c.border;
        EXPECT_DOUBLE_EQ(d->content().y(), c.y) << c.border;
        EXPECT_DOUBLE_EQ(d->content().width(), c.w) << c.border;
        EXPECT_DOUBLE_EQ(d->content().height(), c.h) << c.border;
        EXPECT_DOUBLE_EQ(d->toolbarBottom->y(), 430);
        d->hide(false);
    }
}

TEST_F(DialogBaseTest, FadesInListsUntilHiddenAndLogsShow) {
    auto d = open();
    EXPECT_TRUE(listed(d.get()));
    EXPECT_TRUE(logHas("ui.dialogs::DialogBase (SHOW)"));
    EXPECT_DOUBLE_EQ(d->alpha(), 0);
    loop.advance(250);
    EXPECT_GT(d->alpha(), 0.3);
    EXPECT_LT(d->alpha(), 1);
    loop.advance(300);
    EXPECT_DOUBLE_EQ(d->alpha(), 1);
    d->hide();
    loop.advance(400);
    // While it fades the dialog still counts as open and keeps its parent; both end together once
    // the fade is over.
    EXPECT_TRUE(listed(d.get()));
    EXPECT_TRUE(d->parent());
    loop.advance(150);
    EXPECT_FALSE(listed(d.get()));
    EXPECT_FALSE(d->parent());
    EXPECT_FALSE(d->visible());
    auto orphan = std::make_shared<DialogBase>(IconClass{});
    // Hiding a dialog that was never put on the stage has to work too, and takes it off the list.
    orphan->hide(false);
    EXPECT_FALSE(listed(orphan.get()));
}

TEST_F(DialogBaseTest, RecordsAScreenViewUnderItsQualifiedName) {
    testing_support::FakeServer server;
    std::mutex mutex;
    std::vector<std::string> screens;
    server.server().Post("/collect", [&](const httplib::Request& q, httplib::Response& r) {
        // The server runs this handler on a thread of its own, so the vector is guarded here and
        // in the polling condition below.
        std::lock_guard lock(mutex);
        if (q.has_param("cd")) screens.push_back(q.get_param_value("cd"));
        r.set_content("", "image/gif");
    });
    server.start();
    std::string previous = GoogleLog::COLLECTOR_URL;
    GoogleLog::COLLECTOR_URL = server.url("/collect");
    DrawGlobals::connection = true;
    DialogBase d(IconClass{}, true, true, 640, 480, false, 20, false, true, "screens.projects::BrowseProjects");
    bool got = loop.runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !screens.empty();
        },
        15000);
    // The shared settings are put back before ASSERT_TRUE, which leaves the test on failure and
    // would otherwise pass them on to later tests.
    DrawGlobals::connection = false;
    GoogleLog::COLLECTOR_URL = previous;
    ASSERT_TRUE(got);
    EXPECT_EQ(screens[0], "screens.projects::BrowseProjects");
    EXPECT_TRUE(logHas("screens.projects::BrowseProjects (SHOW)"));
}

TEST_F(DialogBaseTest, BlankoutIsModal) {
    int beneath = 0;
    auto screen = ImageFunctions::createSpriteBox(1024, 768, 0xFFFFFF);
    stage().addChild(screen);
    auto conn = screen->addEventListener(pv::MouseEvent::MOUSE_DOWN, [&](pv::Event&) { ++beneath; });
    auto d = open();
    loop.advance(600);
    // The panel starts at 192, 144, so this point hits only the blankout, which must keep the
    // press from the screen below.
    pressAt({10, 10});
    EXPECT_EQ(beneath, 0);
}

TEST_F(DialogBaseTest, CrossRightmostTickLeftAndTheirFunctions) {
    auto d = open();
    int no = 0, yes = 0;
    // A null event would add 100, so the later check for exactly 1 proves both a single call and a
    // real event.
    d->addCross([&](pv::MouseEvent* e) { no += e ? 1 : 100; });
    d->addTick([&](pv::MouseEvent*) { ++yes; }, false);
    loop.advance(600);
    auto cross = bottomButton(*d, IconCross), tick = bottomButton(*d, IconTick);
    ASSERT_TRUE(cross && tick);
    // The cross was added first and takes the right edge, 640 - 50 = 590; the tick follows at 540.
    EXPECT_DOUBLE_EQ(cross->x(), 590);
    EXPECT_DOUBLE_EQ(tick->x(), 540);
    press(*tick);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(d->hiding()); // hideOnYes false
    press(*cross);
    EXPECT_EQ(no, 1);
    EXPECT_TRUE(d->hiding());
    // A second tap while the dialog fades out runs nothing again.
    press(*cross);
    press(*tick);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(yes, 1);
    loop.advance(600);
    EXPECT_FALSE(listed(d.get()));
}

TEST_F(DialogBaseTest, TickWithHideOnYesAndCrossWithoutFunction) {
    auto d = open();
    int yes = 0;
    d->addTick([&](pv::MouseEvent*) { ++yes; }, true);
    loop.advance(600);
    press(*bottomButton(*d, IconTick));
    EXPECT_EQ(yes, 1);
    EXPECT_TRUE(d->hiding());
    auto plain = open();
    // With no function given, the cross still closes the dialog.
    plain->addCross();
    loop.advance(600);
    press(*bottomButton(*plain, IconCross));
    EXPECT_TRUE(plain->hiding());
}

TEST_F(DialogBaseTest, TitleSwapsAfter250Milliseconds) {
    auto d = open();
    d->topText("First");
    EXPECT_EQ(d->titleLabel()->text(), "First");
    // The same text again starts no swap, so the label stays fully visible.
    d->topText("First");
    EXPECT_DOUBLE_EQ(d->titleLabel()->alpha(), 1);
    d->topText("Second");
    // The old title fades out first and the text changes only when it is nearly invisible: at 240
    // ms it is still the first, at 260 the second, and by 520 it has faded back in.
    loop.advance(240);
    EXPECT_EQ(d->titleLabel()->text(), "First");
    EXPECT_LT(d->titleLabel()->alpha(), 0.1);
    loop.advance(20);
    EXPECT_EQ(d->titleLabel()->text(), "Second");
    loop.advance(260);
    EXPECT_DOUBLE_EQ(d->titleLabel()->alpha(), 1);
    std::string huge(5000, 'W');
    d->topText(huge);
    loop.advance(600);
    EXPECT_EQ(d->titleLabel()->text(), huge);
    // With neither bar there is nothing to write on, and these calls must do nothing rather than
    // fail.
    DialogBase noBar(IconClass{}, false, false);
    noBar.topText("x");
    noBar.botText("x");
    noBar.setDialogProgress(1);
    EXPECT_EQ(noBar.titleLabel(), nullptr);
}

TEST_F(DialogBaseTest, StatusTextAndProgressStrip) {
    auto d = open();
    // Empty text creates no label, and further down it removes an existing one. Markup is parsed
    // away, but text that doesn't parse must still produce a label.
    d->botText("");
    EXPECT_EQ(d->statusLabel(), nullptr);
    d->botText("<b>busy</b>");
    ASSERT_NE(d->statusLabel(), nullptr);
    EXPECT_EQ(d->statusLabel()->text(), "busy");
    EXPECT_DOUBLE_EQ(*d->statusLabel()->format().leftMargin, 1);
    d->botText("");
    EXPECT_EQ(d->statusLabel(), nullptr);
    d->botText("<unclosed");
    EXPECT_NE(d->statusLabel(), nullptr);
    loop.advance(600);
    // Progress is limited to 0 to 1 and scaled by the panel width: 1.7 gives the full 640, -3
    // gives 0, 0.5 gives 320. The strip moves over time, hence the wait before each check.
    for (auto [p, w] : {std::pair{1.7, 640.0}, {-3.0, 0.0}, {0.5, 320.0}}) {
        d->setDialogProgress(p);
        loop.advance(300);
        EXPECT_NEAR(d->progressStrip()->width(), w, 1e-9) << p;
    }
    // NaN can't be limited by comparison, so it is ignored and the strip keeps its 320.
    d->setDialogProgress(NAN);
    loop.advance(300);
    EXPECT_NEAR(d->progressStrip()->width(), 320, 1e-9);
}

// The dialog is destroyed with a title swap, a progress change and its fade still pending.
// Destruction must unlist it and cut off those callbacks, which would otherwise run on freed
// memory during the last advance.
TEST_F(DialogBaseTest, DestroyedDialogLeavesTheListAndItsTimersDoNothing) {
    auto d = open();
    d->topText("a");
    d->topText("b"); // swap pending
    d->setDialogProgress(1);
    DialogBase* raw = d.get();
    stage().removeChild(raw);
    d.reset();
    EXPECT_FALSE(listed(raw));
    loop.advance(1000); // the swap timeout and the fades must not reach it
    SUCCEED();
}

// A content child that offers a focus target only when asked to.
class Offer : public ContainerBase, public FocusTarget {
public:
    explicit Offer(bool on) : on_(on) { field = std::make_shared<BookText>(12, 0); addChild(field); }
    // Null means the child declines, and the dialog goes on to the next one.
    pv::DisplayObject* focusControl() override { return on_ ? field.get() : nullptr; }
    std::shared_ptr<BookText> field;

private:
    bool on_;
};

TEST_F(DialogBaseTest, FocusGoesToTheFirstChildThatTakesIt) {
    auto d = open();
    auto label = std::make_shared<BookText>(12, 0); // not an input: passed over
    auto off = std::make_shared<Offer>(false);
    auto on = std::make_shared<Offer>(true);
    d->addContentChild(label);
    d->addContentChild(off);
    d->addContentChild(on);
    // Focus is given only once the dialog has opened: nothing has it at 400 ms, while at 600 the
    // first child that offered a target does.
    loop.advance(400);
    EXPECT_EQ(stage().focus(), nullptr);
    loop.advance(200);
    EXPECT_EQ(stage().focus(), on->field.get());
}

TEST_F(DialogBaseTest, ResizeRecentres) {
    auto d = open();
    loop.advance(600);
    // The shared screen size is set before the resize, and no time is advanced afterwards, so
    // recentring happens within the resize itself: (1280 - 640) / 2 = 320 and (800 - 480) / 2 =
    // 160.
    DrawGlobals::screenWidth = 1280;
    DrawGlobals::screenHeight = 800;
    host.resize(1280, 800);
    EXPECT_DOUBLE_EQ(d->panel().x(), 320);
    EXPECT_DOUBLE_EQ(d->panel().y(), 160);
}

} // namespace
