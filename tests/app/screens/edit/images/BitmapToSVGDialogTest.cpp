/*
 * Drives the dialog that turns a bitmap into SVG through a simulated clock, from the opened bytes
 * to the message on the bus. The dialog analyses the picture, traces one colour per timer step,
 * then offers four tiles in different styles, and a tap on one sends that style's document after a
 * delay. The fixture records bus messages in told, so a test can check which message went out,
 * with what bytes and when. Since work moves on only as the loop advances, the order and size of
 * the advance calls matter.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/images/BitmapImportImagePreview.h"
#include "app/screens/edit/images/BitmapToSVGDialog.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/IconClass.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"

#include <algorithm>
#include <any>
#include <string>

namespace {

// White, a blue frame and a green block: black plus two counted colours.
std::vector<uint8_t> twoColourPng() {
    // The frame runs from (20, 20) to (180, 130) and is 20 pixels thick, because the white
    // rectangle clears its inside. The green block is centred on the picture's centre, (100, 75),
    // which the framed tile's pixel checks rely on.
    auto b = pv::BitmapData::create(200, 150, true, 0xFFFFFFFF);
    b->fillRect({20, 20, 160, 110}, 0xFF4060C0);
    b->fillRect({40, 40, 120, 70}, 0xFFFFFFFF);
    b->fillRect({70, 55, 60, 40}, 0xFF40A060);
    return pv::PNGEncoder::encode(*b);
}

class BitmapToSVGDialogTest : public UiTest {
protected:
    BitmapToSVGDialogTest() {
        VantrelBus::init();
        for (const char* id : {BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE})
            VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData& d) {
                                   // The cast throws if a message carries anything but a byte
                                   // vector, so the payload type is checked as well.
                                   told.push_back({id, std::any_cast<std::vector<uint8_t>>(d)});
                               }));
    }

    void open(std::vector<uint8_t> bytes, bool addMode = true) {
        dialog = std::make_shared<BitmapToSVGDialog>(std::move(bytes), addMode);
        stage().addChild(dialog);
    }
    // Without arguments this asks whether the dialog is still in the list of open dialogs. It
    // compares addresses, and the dialog member keeps the object alive after it has closed, so
    // asking then is fine.
    bool open() const {
        auto& list = DialogBase::dialogsOpen();
        return std::find(list.begin(), list.end(), dialog.get()) != list.end();
    }
    // Returns null both for a button that does not exist and for one that is hidden, so a null
    // result means that the user cannot see it.
    BookButton* button(const IconClass& icon) {
        for (auto& child : dialog->toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
        return nullptr;
    }

    std::shared_ptr<BitmapToSVGDialog> dialog;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> told;
};

} // namespace

TEST_F(BitmapToSVGDialogTest, ColoursAreTracedOnePerStepThenTheFourTilesShow) {
    open(twoColourPng());
    EXPECT_EQ(dialog->width(), 600);
    EXPECT_EQ(dialog->height(), 510);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("bitmap_import_title"));
    ASSERT_NE(button(IconCross), nullptr);
    EXPECT_EQ(button(IconTick), nullptr);
    EXPECT_TRUE(open());

    // An advance of 0 is enough to run the analysis; the 40 ms colour steps are counted from here.
    loop.advance(0);
    ASSERT_TRUE(dialog->analysis());
    ASSERT_EQ(dialog->maxColours(), 3);
    EXPECT_EQ(dialog->analysis()->colours[0], ColourInfo(0, 999));
    for (int k = 0; k < 3; ++k) {
        // The 39 and 1 split pins the step to exactly 40 ms. Three colours end at 120 ms, and the
        // tiles need one more step, so they appear at 160 ms.
        loop.advance(39);
        EXPECT_EQ(dialog->colourIndex(), k) << k;
        loop.advance(1);
        EXPECT_EQ(dialog->colourIndex(), k + 1) << k;
    }
    EXPECT_EQ(dialog->scrollGrid().itemCount(), 0);
    loop.advance(40);
    ASSERT_EQ(dialog->scrollGrid().itemCount(), 4);

    const auto tiles = dialog->tiles();
    ASSERT_EQ(tiles.size(), 4u);
    const auto& a = *dialog->analysis();
    EXPECT_TRUE(tiles[0]->lineOnlyMode());
    EXPECT_FALSE(tiles[1]->lineOnlyMode());
    for (int i : {0, 1}) {
        EXPECT_EQ(tiles[i]->pngBytes, a.pngBytes);
        EXPECT_EQ(tiles[i]->segEach, 1);
        EXPECT_EQ(tiles[i]->colourPoints().size(), dialog->points().size());
    }
    // Shapes of every colour, black's first.
    ASSERT_GE(dialog->points().size(), 3u);
    EXPECT_EQ(dialog->points()[0].colour, 0u);
    EXPECT_TRUE(std::any_of(dialog->points().begin(), dialog->points().end(),
                            [](const ColourPoints& p) { return p.colour == 0x40A060; }));
    // 35 is the zigzag step for this 200 by 150 picture, and the whole zigzag is a single entry in
    // one colour.
    EXPECT_EQ(tiles[2]->segEach, 0.75 * 35);
    EXPECT_EQ(tiles[2]->colourPoints().size(), 1u);
    EXPECT_EQ(tiles[3]->size, pv::Point(840, 1000));
    auto framed = pv::ImageDecoder::decode(tiles[3]->pngBytes);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed.bitmap->width(), 840);
    // The picture, 3.8 times its size, fills the content area's width and is
    // centred on (380, 380) of it: the green block in the middle, the blue
    // frame 30 picture pixels in, the dark area above.
    EXPECT_EQ(framed.bitmap->getPixel32(420, 420), 0xFF40A060u);
    // The content area starts 40 pixels in, so x = 154 is (154 - 40) / 3.8 = 30 in the picture,
    // inside the frame's columns 20 to 39. The row, 420, is the picture's middle.
    EXPECT_EQ(framed.bitmap->getPixel32(154, 420), 0xFF4060C0u);
    // The enlarged picture is 150 * 3.8 = 570 high, so its top lies at 40 + 380 - 285 = 135, and
    // row 100 is above it.
    EXPECT_EQ(framed.bitmap->getPixel32(420, 100), 0xFF2E2E2Eu);

    loop.advance(100);
    for (auto* t : tiles) {
        EXPECT_TRUE(t->decoded());
        // Tiles fit a 140 pixel square without distortion. The framed one is limited by its
        // height: 140 / 1000 = 0.14, against 140 / 840 = 0.167 for the width.
        EXPECT_DOUBLE_EQ(t->scale(), std::min(140 / t->size.x, 140 / t->size.y));
    }
}

TEST_F(BitmapToSVGDialogTest, ATapWritesThatStyle800msLater) {
    struct Case {
        int tile;
        bool addMode;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        told.clear();
        open(twoColourPng(), c.addMode);
        loop.advance(0);
        // Four steps of 40 ms cover three colours and the tile layout; the other 300 ms let the
        // tiles settle before the tap.
        loop.advance(40 * 4 + 300);
        auto tiles = dialog->tiles();
        ASSERT_EQ(tiles.size(), 4u);
        BitmapImportImagePreview* t = tiles[size_t(c.tile)];
        // The expected document is built before the tap, from the tile's own data, and compared
        // byte for byte with what is sent.
        const std::string want = BitmapImportTracing::createXMLFromPoints(
            t->colourPoints(), t->size, t->segEach, t->lineOnlyMode(), t->pngBytes);
        press(*t);
        EXPECT_TRUE(dialog->hiding());
        loop.advance(799);
        EXPECT_TRUE(told.empty());
        loop.advance(1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first,
                  c.addMode ? BrowseImages::MSG_IMAGE_SVG_BYTES_ADD : BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE);
        EXPECT_EQ(std::string(told[0].second.begin(), told[0].second.end()), want);
        EXPECT_FALSE(open());
        // A long wait after closing shows that the answer is not sent twice.
        loop.advance(2000);
        EXPECT_EQ(told.size(), 1u);
    }
}

TEST_F(BitmapToSVGDialogTest, TheCrossOrBadBytesEndItWithNothingTold) {
    open(twoColourPng());
    // At 60 ms the first colour is done and the second is due at 80 ms, so the cross comes in the
    // middle of tracing. The 5000 ms after it would be ample for tiles to appear if the steps went
    // on.
    loop.advance(60);
    ASSERT_NE(button(IconCross), nullptr);
    press(*button(IconCross));
    loop.advance(5000);
    EXPECT_FALSE(open());
    EXPECT_EQ(dialog->scrollGrid().itemCount(), 0);
    EXPECT_TRUE(told.empty());

    // Unlike the other two inputs this is a proper PNG; it fails later, when its shape gives no
    // analysis. All three must end in the same message, with the dialog left open until the cross
    // is pressed.
    const auto overlong = pv::PNGEncoder::encode(*pv::BitmapData::create(2410, 10, true, 0xFF808080));
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{'<', 'h', 't', 'm', 'l'}, std::vector<uint8_t>{}, overlong}) {
        open(bytes);
        loop.advance(1000);
        EXPECT_EQ(dialog->scrollGrid().itemCount(), 0);
        EXPECT_EQ(dialog->statusLabel()->text(), GetText::message("bitmap_import_unreadable"));
        EXPECT_TRUE(open());
        ASSERT_NE(button(IconCross), nullptr);
        press(*button(IconCross));
        loop.advance(1000);
        EXPECT_FALSE(open());
    }
    EXPECT_TRUE(told.empty());
}
