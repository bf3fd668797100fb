/*
 * Opens the paper options dialog on a test stage, presses its controls and checks both what it
 * shows and what it tells over VantrelBus. The fixture collects each told DrawOptions in one list,
 * so a test can prove silence (list empty) as well as content. A test opens the dialog, lets the
 * loop run, presses, reads the list and asks last whether the dialog has left the stage. Time
 * moves only when the loop is advanced, so a press made without a following advance sees no timed
 * effects.
 */
#include "PropertiesFixture.h"

#include "app/drawing/OverPlotlets.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/edit/properties/SelectPaperOptions.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/display/BitmapData.h"

#include <any>
#include <optional>

namespace {

class SelectPaperOptionsTest : public PropertiesTest {
protected:
    // The any_cast asks for exactly DrawOptions and throws on another payload type, so the type of
    // the message is checked along with its values.
    SelectPaperOptionsTest() {
        VantrelBus::listen(SelectPaperOptions::MSG_OPTIONS_CHANGED, VantrelBus::fn([this](const BusData& d) {
                               told.push_back(std::any_cast<DrawOptions>(d));
                           }));
    }
    void open(const DrawOptions& options) {
        dialog = std::make_shared<SelectPaperOptions>(options);
        stage().addChild(dialog);
        loop.advance(600);
    }
    // Returns null when no toolbar button has the icon. The pointer belongs to the toolbar, so it
    // must not be used after the dialog is replaced.
    BookButton* button(const IconClass& icon) {
        for (auto& child : dialog->toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon) return b;
        return nullptr;
    }
    // Swatches are stored column by column: column 2, row 3 skips two whole columns of rowCount()
    // swatches and then three more. The last advance gives the picker time to answer and go. A
    // failed ASSERT here leaves only this helper, and the calling test carries on.
    void pickColour(int column, int row) {
        press(dialog->colourButton());
        std::shared_ptr<SelectColour> picker;
        // Walks from the topmost child down, so the most recently added picker is found first.
        for (int i = stage().numChildren() - 1; i >= 0 && !picker; --i)
            picker = std::dynamic_pointer_cast<SelectColour>(stage().getChildAt(i));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->replyID(), SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED);
        loop.advance(600);
        press(*picker->swatches()[size_t(column * picker->rowCount() + row)]);
        loop.advance(600);
    }
    // The item's own message data is compared with the index, because the tests rely on grid
    // position and paper style being the same number.
    void tapTexture(int style) {
        auto item = dialog->grid().getItem(style);
        ASSERT_TRUE(item);
        ASSERT_EQ(std::any_cast<int>(item->messageData), style);
        press(*item);
    }
    // Renders the sample and reads a pixel, so the check covers what is drawn and not just the
    // colour the dialog remembers.
    uint32_t sampleCentre(int style) {
        auto bits = ImageFunctions::imageToBitmapData(dialog->sample(style));
        return bits->getPixel(71, 40);
    }
    // Moves time on by 1000 before looking, so messages and samples that belong to the open dialog
    // have to be checked first.
    bool closed() {
        loop.advance(1000);
        return dialog->parent() == nullptr;
    }

    std::shared_ptr<SelectPaperOptions> dialog;
    // Grows across openings within a test; the tests that loop over cases clear it before each
    // one.
    std::vector<DrawOptions> told;
};

DrawOptions options(int style, int colour, int vignette) {
    DrawOptions o;
    o.paperStyle = style;
    o.paperColour = colour;
    o.vignette = vignette;
    return o;
}

} // namespace

TEST_F(SelectPaperOptionsTest, BuildsNineSamplesTheColourButtonAndTheVignetteList) {
    open(options(3, 0xFFFFFF, 2));
    EXPECT_EQ(dialog->width(), SelectPaperOptions::DIALOG_WIDTH);
    EXPECT_EQ(dialog->height(), SelectPaperOptions::DIALOG_HEIGHT);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("selectpaperoptions_paper_options"));
    EXPECT_EQ(dialog->grid().itemCount(), 9);
    // Nine samples need no paging, so the grid has no page control.
    EXPECT_EQ(dialog->grid().pages(), nullptr);
    for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(dialog->sampleTexture(s).width(), SelectPaperOptions::SAMPLE_WIDTH);
        EXPECT_EQ(dialog->sampleTexture(s).height(), SelectPaperOptions::SAMPLE_HEIGHT);
    }
    EXPECT_EQ(dialog->colourButton().hintMessageID(), "buttonhint_selectpaper_colour");
    EXPECT_EQ(dialog->vignetteList().x(), 55);
    EXPECT_EQ(dialog->vignetteList().y(), 10);
    EXPECT_EQ(ComboBoxControl::textOf(dialog->vignetteList().value()), "Hard vignette");
    ASSERT_TRUE(button(IconTick));
    ASSERT_TRUE(button(IconCross));
    // Plain paper shows the paper alone; a texture darkens it.
    EXPECT_EQ(sampleCentre(1), 0xFFFFFFu);
    EXPECT_NE(sampleCentre(4), 0xFFFFFFu);
}

// The vignette and the colour are only held by the dialog; tapping a texture is what sends them,
// together with the new style. Here 0 steps to 1, the colour becomes C61A28 and the tap adds style
// 5, giving one message with all three.
TEST_F(SelectPaperOptionsTest, AColourThenATextureAppliesAllThreeAndCloses) {
    open(options(1, 0xFFFFFF, 0));
    press(dialog->vignetteList().plusArrow()); // soft
    pickColour(2, 3);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(dialog->sampleColour(), 0xC61A28u);
    EXPECT_EQ(sampleCentre(1), 0xC61A28u);
    tapTexture(5);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].paperColour, 0xC61A28);
    EXPECT_EQ(told[0].paperStyle, 5);
    EXPECT_EQ(told[0].vignette, 1);
    EXPECT_TRUE(told[0].shouldHighlightPaper());
    EXPECT_TRUE(closed());
}

// The cross drops even a colour already picked. The second opening starts from the same options,
// and the tick sends them back equal, so a listener cannot take a message as proof of a change.
TEST_F(SelectPaperOptionsTest, TheCrossTellsNothingAndTheTickTellsEvenWithoutAChange) {
    const DrawOptions given = options(6, 0x00FF00, 1);
    open(given);
    pickColour(0, 0);
    press(*button(IconCross));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(told.empty());

    open(given);
    press(*button(IconTick));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], given);
    EXPECT_TRUE(closed());
}

// The paper button is dark only for style 1 together with pure white. Style 0 counts as a texture
// and lights it, and so does FFFFFE, one step off white, on plain paper.
TEST_F(SelectPaperOptionsTest, PlainPaperAndWhiteLeaveThePaperButtonDark) {
    struct Case {
        int from, tapped, colour;
        bool lit;
    } cases[] = {{4, 1, 0xFFFFFF, false}, {1, 0, 0xFFFFFF, true}, {1, 1, 0xFFFFFE, true}};
    for (const auto& c : cases) {
        told.clear();
        open(options(c.from, c.colour, 0));
        tapTexture(c.tapped);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].paperStyle, c.tapped);
        EXPECT_EQ(told[0].shouldHighlightPaper(), c.lit);
        // The canvas shows the told options: plain paper has no texture.
        canvas->drawOptions = told[0];
        canvas->reflectOptions();
        EXPECT_EQ(canvas->paperOverlay->styleIndex(), c.tapped);
        EXPECT_EQ(canvas->paperOverlay->numChildren() > 0, c.tapped != 1);
        EXPECT_TRUE(closed());
    }
}

// An unknown vignette such as 5 shows as the first entry but stays 5 in the held options until
// saving, which writes 0. Plus followed by minus must land on the starting entry, also from 2, for
// the saved number to match.
TEST_F(SelectPaperOptionsTest, TheVignetteIsReadOnlyWhenSaving) {
    struct Case {
        double given;
        const char* shown;
        int saved;
    } cases[] = {{0, "No vignette", 0}, {1, "Soft vignette", 1}, {2, "Hard vignette", 2}, {5, "No vignette", 0}};
    for (const auto& c : cases) {
        told.clear();
        dialog = std::make_shared<SelectPaperOptions>([&] {
            DrawOptions o;
            o.vignette = c.given;
            return o;
        }());
        stage().addChild(dialog);
        loop.advance(600);
        EXPECT_EQ(ComboBoxControl::textOf(dialog->vignetteList().value()), c.shown);
        press(dialog->vignetteList().plusArrow());
        EXPECT_EQ(dialog->clone().vignette, c.given);
        press(dialog->vignetteList().minusArrow());
        press(*button(IconTick));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].vignette, c.saved);
        EXPECT_TRUE(closed());
    }
}

// Two messages in a row show that the listener stays after its first answer and that the last
// colour wins. The fixture still owns the dialog at the final count, so the listener has to go on
// closing and not on destruction.
TEST_F(SelectPaperOptionsTest, ItListensForColoursUntilItGoes) {
    open(options(1, 0xFFFFFF, 0));
    EXPECT_EQ(VantrelBus::listenerCount(SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED), 1u);
    VantrelBus::tell(SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED, 0x123456);
    VantrelBus::tell(SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED, 0x654321);
    EXPECT_EQ(dialog->clone().paperColour, 0x654321);
    press(*button(IconCross));
    EXPECT_TRUE(closed());
    EXPECT_EQ(VantrelBus::listenerCount(SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED), 0u);
}
