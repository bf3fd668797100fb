/*
 * Drives the buttons, the switch, the toolbar and the named artwork through a stage, using
 * simulated pointer input and time moved on by the loop. Tests of input put the control on the
 * stage first, send pointer events at stage coordinates, then read back counters and state. Tests
 * of size alone build the control on the stack and never show it. Fades and toolbar layout finish
 * only after the loop has advanced. Artwork is checked by drawing it into a bitmap and reading
 * pixels.
 */
#include "UiFixture.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/CircleButton.h"
#include "app/ui/controls/Spacer.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/UiArt.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <stdexcept>

namespace {

class ButtonsTest : public UiTest {};

// The function runs on the way down, so each pointerDown counts even when no release follows it.
// The press glow doesn't end with the release: after 600 ms it is still 1, and only leaving the
// button starts the fade.
TEST_F(ButtonsTest, BookButtonActsOnPointerDownWithTheEvent) {
    int calls = 0;
    pv::MouseEvent* seen = nullptr;
    auto b = std::make_shared<BookButton>(IconTick, true, [&](pv::MouseEvent* e) {
        ++calls;
        seen = e;
    });
    stage().addChild(b);
    host.input().pointerMove(25, 25);
    host.input().pointerDown(25, 25);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(seen, nullptr);
    host.input().pointerUp(25, 25);
    host.input().pointerDown(25, 25);
    EXPECT_EQ(calls, 2);
    loop.advance(600);
    EXPECT_DOUBLE_EQ(b->pressAlpha(), 1); // stays until the pointer rolls out
    // The point is far outside the 50-wide button, so this counts as rolling out. Both the press
    // and the hover layers must reach 0 within the 300 ms that follow.
    host.input().pointerMove(500, 500);
    loop.advance(300);
    EXPECT_DOUBLE_EQ(b->pressAlpha(), 0);
    EXPECT_DOUBLE_EQ(b->hoverAlpha(), 0);
}

TEST_F(ButtonsTest, BookButtonSizesHighlightAndThrowingFunction) {
    // The last argument picks the small size. The two figures are separate: 0.75 of the normal 50
    // would be 37.5, while the button reports 38.
    BookButton small(IconCross, true, {}, true);
    EXPECT_DOUBLE_EQ(small.width(), 38);
    EXPECT_DOUBLE_EQ(small.icon->scaleX(), 0.75);
    BookButton big(IconCross);
    EXPECT_DOUBLE_EQ(big.width(), 50);
    EXPECT_TRUE(big.iconClass() == IconCross);
    big.setHighlight(true);
    EXPECT_DOUBLE_EQ(big.highlightAlpha(), 0.5);
    // Obvious only strengthens a highlight that is on, from 0.5 to 1; highlight() answers true at
    // either strength.
    big.setObvious(true);
    EXPECT_DOUBLE_EQ(big.highlightAlpha(), 1);
    EXPECT_TRUE(big.highlight());
    big.setHighlight(false);
    EXPECT_FALSE(big.highlight());
    // An exception from the press function must end inside the button and reach the log with its
    // message. If it escaped through the pointer dispatch, this test would fail at pressAt.
    auto throwing = std::make_shared<BookButton>(IconTick, true, [](pv::MouseEvent*) { throw std::runtime_error("boom"); });
    stage().addChild(throwing);
    pressAt({25, 25});
    EXPECT_TRUE(logHas("** 4 >> "));
    EXPECT_TRUE(logHas("boom"));
}

TEST_F(ButtonsTest, TintedIconTakesTheColour) {
    auto b = std::make_shared<BookButton>(IconTick, true, PressFunction{}, false, 0x0000FF);
    auto shot = ImageFunctions::imageToBitmapData(*b);
    int blue = 0, other = 0;
    for (int y = 0; y < shot->height(); ++y)
        for (int x = 0; x < shot->width(); ++x) {
            uint32_t p = shot->getPixel32(x, y);
            // The top byte is alpha. Softened edge pixels are only partly opaque and their colour
            // may be rounded, so just the nearly solid ones are judged.
            if ((p >> 24) < 250) continue;
            ((p & 0xFFFFFF) == 0x0000FF ? blue : other)++;
        }
    // Without this lower bound a blank picture would pass, since it has no pixels of another
    // colour either.
    EXPECT_GT(blue, 50);
    EXPECT_EQ(other, 0);
}

// With two icons the value starts at 0, and three presses give 1, 0, 1. Only the current button is
// a child of the switch, so a change of value also swaps the child.
TEST_F(ButtonsTest, SwitchCyclesAndWraps) {
    auto sw = std::make_shared<BookButtonSwitch>(std::vector<IconClass>{IconTick, IconCross});
    stage().addChild(sw);
    std::vector<int> values;
    auto conn = sw->addEventListener(pv::Event::CHANGE, [&](pv::Event&) { values.push_back(sw->value()); });
    for (int i = 0; i < 3; ++i) pressAt({25, 25});
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1}));
    // Values out of range are not reduced by modulo: -1 goes to the last index, 1, and 5 below
    // goes to 0, although 5 % 2 would be 1.
    sw->setValue(-1);
    EXPECT_EQ(sw->value(), 1);
    EXPECT_EQ(sw->numChildren(), 1);
    EXPECT_EQ(sw->getChildAt(0), sw->buttons()[1]);
    sw->setValue(5);
    EXPECT_EQ(sw->value(), 0);
    EXPECT_EQ(values.size(), 3u); // writes by code dispatch nothing
    BookButtonSwitch empty({});
    EXPECT_EQ(empty.numChildren(), 0);
}

// The reported size is the face plus the border counted once, not once per side: 150 + 6 = 156 and
// 37.5 + 6 = 43.5. With a border of 0 the two sizes agree.
TEST_F(ButtonsTest, TextButtonReportsTheFacePlusOneBorder) {
    struct Case {
        bool small;
        double border, width, faceW, faceH, reportW, reportH;
    };
    // A small button scales the requested width as well, so 200 gives a face of 150, and its
    // height is 37.5 against 50. A width of -1 leaves the choice to the button, which takes 120
    // here.
    for (Case c : {Case{true, 6, 200, 150, 37.5, 156, 43.5}, Case{false, 6, -1, 120, 50, 126, 56},
                   Case{false, 0, 80, 80, 50, 80, 50}}) {
        TextButton b("ok", {}, c.small, c.border, c.width);
        EXPECT_DOUBLE_EQ(b.faceWidth(), c.faceW);
        EXPECT_DOUBLE_EQ(b.faceHeight(), c.faceH);
        EXPECT_DOUBLE_EQ(b.width(), c.reportW);
        EXPECT_DOUBLE_EQ(b.height(), c.reportH);
        // The size is fixed at construction, so a later width is ignored without an error.
        b.setWidth(999);
        EXPECT_DOUBLE_EQ(b.width(), c.reportW);
        EXPECT_EQ(b.caption().text(), "OK");
    }
}

TEST_F(ButtonsTest, TextButtonPressMarginAndHover) {
    int calls = 0;
    auto b = std::make_shared<TextButton>("go", [&](pv::MouseEvent*) { ++calls; });
    stage().addChild(b);
    pressAt({2, 2}); // inside the invisible margin, outside the face
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(b->hovered());
    // Hover ends at once here, with no time advanced, unlike the fading hover of BookButton.
    host.input().pointerMove(600, 600);
    EXPECT_FALSE(b->hovered());
}

TEST_F(ButtonsTest, CircleButtonIsFixedAndActsOnPress) {
    int calls = 0;
    auto b = std::make_shared<CircleButton>("new", [&](pv::MouseEvent*) { ++calls; }, IconAdd);
    stage().addChild(b);
    b->setWidth(10);
    EXPECT_DOUBLE_EQ(b->width(), 100);
    pressAt({50, 50});
    EXPECT_EQ(calls, 1);
}

// Height comes only from the constructor, 50 unless the fourth argument gives another, and
// setHeight has no effect. Width stays adjustable, and the backing follows it at once without
// waiting for a layout pass.
TEST_F(ButtonsTest, ToolbarIsBornAtItsBarHeightAndIgnoresHeightSets) {
    Toolbar bar;
    EXPECT_DOUBLE_EQ(bar.height(), 50);
    EXPECT_DOUBLE_EQ(bar.width(), 50);
    bar.setHeight(10);
    EXPECT_DOUBLE_EQ(bar.height(), 50);
    Toolbar tall(-1, false, false, 114);
    EXPECT_DOUBLE_EQ(tall.height(), 114);
    bar.setWidth(400);
    EXPECT_DOUBLE_EQ(bar.backing->width(), 400);
    Spacer gap;
    EXPECT_DOUBLE_EQ(gap.width(), 25);
    EXPECT_DOUBLE_EQ(gap.height(), 50);
}

TEST_F(ButtonsTest, ToolbarHidesAndShowsButtons) {
    auto bar = std::make_shared<Toolbar>();
    bar->setWidth(400);
    auto tick = std::make_shared<BookButton>(IconTick), cross = std::make_shared<BookButton>(IconCross);
    auto other = std::make_shared<BookButton>(IconAdd);
    auto label = std::make_shared<BookText>(12, 0);
    // Right-aligned buttons stack inwards in the order they were added: cross at 400 - 50 = 350,
    // then tick at 350 - 50 = 300.
    bar->addButton(cross, Alignment::ALIGN_RIGHT);
    bar->addButton(tick, Alignment::ALIGN_RIGHT);
    bar->addButton(other, Alignment::ALIGN_LEFT);
    bar->addChild(label);
    loop.advance(10);
    EXPECT_DOUBLE_EQ(cross->x(), 350);
    EXPECT_DOUBLE_EQ(tick->x(), 300);
    // The first argument keeps tick and cross, the second keeps children that aren't buttons. The
    // backing is spared in any case, or the bar itself would vanish.
    bar->hideButtons(true, false);
    EXPECT_TRUE(tick->visible() && cross->visible());
    EXPECT_FALSE(other->visible() || label->visible());
    EXPECT_TRUE(bar->backing->visible());
    bar->showButtons();
    EXPECT_TRUE(other->visible() && label->visible());
    // With the second argument left out the label stays, while tick and cross now go with the
    // other buttons.
    bar->hideButtons(false);
    EXPECT_FALSE(tick->visible() || cross->visible() || other->visible());
    EXPECT_TRUE(label->visible());
    bar->showButtons();
    bar->hideTick();
    EXPECT_FALSE(tick->visible());
    EXPECT_TRUE(cross->visible());
}

TEST_F(ButtonsTest, EveryNamedArtworkExistsAndUnknownNamesGiveEmptyClips) {
    for (const IconClass& ic : {IconTick, IconCross, IconExclaim, IconSearch, IconAdd, AssetCircleButton,
                                AssetBackingBackgroundSky, AssetBackingArtBottomLeft, AssetBackingArtFloatTopRight}) {
        auto clip = ic.create();
        // Naming the base class bypasses any override of width(), so this measures what the clip
        // really contains.
        EXPECT_GT(clip->pv::DisplayObject::width(), 0) << ic.name();
    }
    auto book = AssetBookLoadingProgress.create();
    auto inner = std::dynamic_pointer_cast<pv::FrameClip>(book->getChildByName("book"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->totalFrames(), 100);
    EXPECT_FALSE(inner->isPlaying());
    // An unknown name still yields a usable object, with zero width, and puts the name in the log,
    // so callers needn't test for null.
    auto unknown = IconClass("IconNoSuchThing").create();
    EXPECT_DOUBLE_EQ(unknown->pv::DisplayObject::width(), 0);
    EXPECT_TRUE(logHas("IconNoSuchThing"));
    EXPECT_FALSE(UiArt::svgOf("IconTick").empty());
}

} // namespace

namespace {

class LoadingBookTest : public UiTest {};

TEST_F(LoadingBookTest, FramesFillThePagesFromTheBottom) {
    auto clip = AssetBookLoadingProgress.create();
    auto book = std::dynamic_pointer_cast<pv::FrameClip>(clip->getChildByName("book"));
    ASSERT_TRUE(book);
    // Stops the inner book at a frame, then draws the whole outer clip into a fresh transparent
    // bitmap, so that no pixels remain from an earlier frame.
    auto at = [&](int frame, int x, int y) {
        book->gotoAndStop(frame);
        auto shot = pv::BitmapData::create(360, 360, true, 0);
        shot->draw(*clip);
        return shot->getPixel(x, y);
    };
    EXPECT_EQ(at(1, 100, 250), 0xFFFFFFu);   // empty
    uint32_t full = at(100, 100, 250);
    EXPECT_GT(full & 0xFF, (full >> 16) & 0xFF); // blue over the page
    // Y grows downwards, so at frame 50 the point at y 120 is still white while the one at y 280
    // is already coloured.
    EXPECT_EQ(at(50, 100, 120), 0xFFFFFFu);  // half: the top of the page still empty
    EXPECT_NE(at(50, 100, 280), 0xFFFFFFu);
    EXPECT_EQ(at(100, 10, 250) >> 24, 0u);   // nothing outside the book
}

} // namespace
