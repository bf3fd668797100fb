/*
 * Tests the control that chooses how an element appears: drawn, moved in or morphed from an
 * earlier element. Each test builds records or canvas elements, opens the control through the
 * fixture, presses its parts and then checks the record it was given, since the control writes its
 * choices straight there. CHANGE events are counted separately, because only a switch of style
 * should send one. Stored values that no longer fit are covered too: some are corrected on
 * opening, others stay until the user changes them.
 */
#include "PropertiesFixture.h"

#include "app/drawing/MoveElementIn.h"
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"
#include "app/screens/edit/properties/controls/MoveInPositionControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/TextSwitch.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

#include <any>

namespace {

// Adds to the properties fixture a way to open the control and helpers that read a morph tile's
// colour and element id.
class DrawMoveMorphTest : public PropertiesTest {
protected:
    // The listener is added after construction, so changes counts only what happens once the
    // control is open. The caller keeps its own pointer to the record to see what was written.
    std::shared_ptr<DrawMoveMorphControl> control(std::shared_ptr<ElementProperties> r) {
        auto c = std::make_shared<DrawMoveMorphControl>(std::move(r), canvas.get(), -1);
        changes = 0;
        listening += c->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { ++changes; });
        stage().addChild(c);
        loop.advance(300); // the grid's layout
        return c;
    }
    // A clone of an element on the canvas, as the properties dialog edits it.
    static std::shared_ptr<ElementProperties> cloneOf(DrawImage* e) {
        // clone() hands over a plain pointer that the shared pointer then owns. Edits go to the
        // copy and leave the element on the canvas as it was.
        return std::shared_ptr<ElementProperties>(e->properties->clone());
    }
    // Renders the tile and reads a pixel close to its corner, outside the centred thumbnail, so it
    // gives the background colour that marks the current source.
    static uint32_t tileColour(ScrollGridItem& item) {
        auto bits = ImageFunctions::imageToBitmapData(*item.displayObject);
        return bits->getPixel(1, 1);
    }
    // The cast needs exactly uint32_t and throws for any other integer type.
    static uint32_t idOf(ScrollGridItem& item) { return std::any_cast<uint32_t>(item.messageData); }

    int changes = 0;
    pv::Connections listening;
};

} // namespace

// Only drawings and GIFs placed before the element count as sources, and a text cannot morph at
// all. In the last case drawing, text and GIF come before, which makes two tiles.
TEST_F(DrawMoveMorphTest, MorphIsOnlyOfferedWithAnEarlierDrawingOrGIF) {
    struct Case {
        const char* name;
        std::vector<const char*> before; // kinds on the canvas before the element
        const char* kind;
        bool available;
        int tiles;
    } cases[] = {
        {"first element", {}, ElementProperties::TYPE_DRAWING, false, 0},
        {"text after a drawing", {"drawing"}, ElementProperties::TYPE_TEXT, false, 0},
        {"only texts before", {"text", "text"}, ElementProperties::TYPE_DRAWING, false, 0},
        {"drawing and GIF before", {"drawing", "text", "gif"}, ElementProperties::TYPE_DRAWING, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case, so that elements of the previous one do not count as
        // earlier sources.
        canvas = std::make_shared<DrawCanvas>();
        for (const char* kind : c.before)
            add(std::string(kind) == "text" ? textRecord() : std::string(kind) == "gif" ? gifRecord() : drawingRecord());
        DrawImage* self = add(std::string(c.kind) == "text" ? textRecord() : drawingRecord());
        add(drawingRecord()); // an element after it never counts
        auto ctl = control(cloneOf(self));
        EXPECT_EQ(ctl->morphAvailable, c.available);
        EXPECT_EQ(ctl->styleSwitch().switches()[2]->enabled(), c.available);
        // When morphing is not possible its pane is not even built, and the grid is null; the next
        // check has to allow for that.
        EXPECT_EQ(ctl->morphPane() != nullptr, c.available);
        EXPECT_EQ(ctl->morphGrid() ? ctl->morphGrid()->itemCount() : 0, c.tiles);
        // DRAW and MOVE IN still work.
        press(*ctl->styleSwitch().switches()[1]);
        EXPECT_EQ(ctl->styleSwitch().selectedIndex(), 1);
        press(*ctl->styleSwitch().switches()[2]);
        // A press on the disabled segment leaves the selection on 1, where the press before had
        // put it.
        EXPECT_EQ(ctl->styleSwitch().selectedIndex(), c.available ? 2 : 1);
    }
}

TEST_F(DrawMoveMorphTest, ChoosingASourceOnPageTwoKeepsThePageAndMovesTheHighlight) {
    std::vector<uint32_t> ids;
    // Twelve possible sources; the element added next is the one edited and does not appear in its
    // own list.
    for (int i = 0; i < 12; ++i) ids.push_back(addDrawing()->properties->elementID);
    auto r = cloneOf(addDrawing());
    r->morphFromID = ids[1];
    r->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    auto ctl = control(r);
    ScrollGrid& grid = *ctl->morphGrid();
    ASSERT_EQ(grid.itemCount(), 12);
    ASSERT_GE(grid.totalPages(), 2);
    // The number per page comes from the layout, so it is checked instead of assumed: more than 0,
    // and below 12 so that a second page exists.
    const int perPage = grid.itemsAcross() * grid.itemsDown();
    ASSERT_GT(perPage, 0);
    ASSERT_LT(perPage, 12);
    EXPECT_EQ(ctl->morphListBuilds(), 1);

    // The current source is blue and cannot be pressed; the others are white.
    for (int i = 0; i < 12; ++i) {
        auto item = grid.getItem(i);
        EXPECT_EQ(idOf(*item), ids[size_t(i)]);
        // The current source takes no press, as choosing it again would change nothing.
        EXPECT_EQ(item->clickable(), i != 1);
        EXPECT_EQ(tileColour(*item), i == 1 ? DrawMoveMorphControl::SOURCE_COLOUR : 0xFFFFFF) << i;
    }

    grid.setCurrentPage(2);
    // Gives the page change time to finish before a tile on the new page is pressed.
    loop.advance(1500);
    // Indices start at 0: with 8 tiles a page, page 2 begins at index 8 and this picks 9, its
    // second tile.
    const int pick = perPage + 1; // on page 2
    auto tile = grid.getItem(pick);
    press(*tile);
    EXPECT_EQ(r->morphFromID, ids[size_t(pick)]);
    // A choice builds the whole list again, so the tiles are fetched anew with getItem() below,
    // and the page has to survive the rebuild.
    EXPECT_EQ(ctl->morphListBuilds(), 2);
    EXPECT_EQ(grid.currentPage(), 2);
    EXPECT_EQ(tileColour(*grid.getItem(pick)), DrawMoveMorphControl::SOURCE_COLOUR);
    EXPECT_FALSE(grid.getItem(pick)->clickable());
    EXPECT_EQ(tileColour(*grid.getItem(1)), 0xFFFFFFu);
    EXPECT_EQ(changes, 0); // a source choice is no style change
}

TEST_F(DrawMoveMorphTest, TilesShowTheElementsOwnThumbnails) {
    auto* first = add([] {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg("#000000"));
        r->setTargetTime(1000);
        return r;
    }());
    ASSERT_TRUE(first->snapshot);
    auto ctl = control(cloneOf(addDrawing()));
    auto item = ctl->morphGrid()->getItem(0);
    auto bits = ImageFunctions::imageToBitmapData(*item->displayObject);
    // A black box fitted into 50 x 50 in the middle of the tile.
    EXPECT_LT(bits->getPixel(26, 26) & 0xFF, 0x40u);
    EXPECT_EQ(bits->getPixel(1, 1), 0xFFFFFFu);
    // The tile shows the element's own thumbnail, and a choice prepares nothing again.
    auto* tile = dynamic_cast<pv::DisplayObjectContainer*>(item->displayObject.get());
    ASSERT_TRUE(tile);
    std::shared_ptr<pv::BitmapData> shown;
    for (int i = 0; i < tile->numChildren(); ++i)
        if (auto b = std::dynamic_pointer_cast<pv::Bitmap>(tile->getChildAt(i))) shown = b->bitmapData();
    // Compares pointers: the tile must share the element's bitmap and not hold a copy of it.
    EXPECT_EQ(shown, first->snapshot);
    const auto snapshot = first->snapshot;
    int prepared = 0;
    auto l = first->addEventListener(DrawImage::DRAWING_PREPARED, [&](pv::Event&) { ++prepared; });
    ctl->chooseSource(first->properties->elementID);
    // A few frames let any preparation that was put off to a later frame show up in the count.
    loop.runFrames(10);
    EXPECT_EQ(prepared, 0);
    EXPECT_EQ(first->snapshot, snapshot);
}

// The picker keeps a direction outside its range as its value and only falls back for the
// highlight. An arc outside 0 to 2 goes to the opposite end and is not taken modulo 3: 7 becomes
// 0, where a remainder would give 1, and -9 becomes 2.
TEST_F(DrawMoveMorphTest, ArcAndDirectionValues) {
    MoveInPositionControl picker(12, 1);
    EXPECT_EQ(picker.value(), 12);
    // Outside 0..7 the highlight shows on the top-left button.
    EXPECT_EQ(picker.highlight().x() + 13, MoveInPositionControl::buttonCentre(0).x);
    struct Arc {
        int set, shown;
    } arcs[] = {{0, 0}, {2, 2}, {3, 0}, {7, 0}, {-1, 2}, {-9, 2}};
    for (const auto& a : arcs) {
        picker.setArcValue(a.set);
        EXPECT_EQ(picker.arcValue(), a.shown) << a.set;
        // Just one of the three arc pictures may show at a time.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(picker.arcPicture(i).visible(), i == a.shown);
    }
}

TEST_F(DrawMoveMorphTest, PickerPressesWriteTheRecordAndTheArcCycles) {
    addDrawing();
    auto r = cloneOf(addDrawing());
    r->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
    auto ctl = control(r);
    ASSERT_TRUE(ctl->moveInPane().visible());
    press(ctl->picker().directionButton(Compass::EAST));
    EXPECT_EQ(r->movinCompass, Compass::EAST);
    EXPECT_EQ(ctl->picker().highlight().x() + 13, MoveInPositionControl::buttonCentre(Compass::EAST).x);
    // The first arc is read from the record, so the test does not depend on the default. From 0
    // the three presses give 1, 2, 0.
    const int start = r->movinArc;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        press(ctl->picker().arcButton());
        seen.push_back(r->movinArc);
    }
    EXPECT_EQ(seen, (std::vector<int>{(start + 1) % 3, (start + 2) % 3, start}));
    press(ctl->flowList().plusArrow());
    EXPECT_EQ(r->movinFlow, 1);

    // Switching to DRAW and back keeps what was chosen.
    press(*ctl->styleSwitch().switches()[0]);
    EXPECT_EQ(r->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    press(*ctl->styleSwitch().switches()[1]);
    EXPECT_EQ(r->drawStyle, ElementProperties::DRAW_STYLE_MOVEIN);
    EXPECT_EQ(r->movinCompass, Compass::EAST);
    EXPECT_EQ(r->movinArc, start);
    EXPECT_EQ(r->movinFlow, 1);
    EXPECT_EQ(ctl->picker().value(), Compass::EAST);
    // The two style switches are the only changes counted; direction, arc and flow were written
    // without a CHANGE event.
    EXPECT_EQ(changes, 2);
    // A press on the selected segment does nothing.
    press(*ctl->styleSwitch().switches()[1]);
    EXPECT_EQ(changes, 2);
}

// The tick shows the opposite of drawDetail: a record with false opens ticked, and one press turns
// it to true. Both starting values are tried, so neither end state can be a mere default.
TEST_F(DrawMoveMorphTest, DetailTickTwiceLeavesTheRecordAsItWas) {
    for (bool detail : {false, true}) {
        auto r = drawingRecord();
        r->drawDetail = detail;
        auto ctl = control(r);
        EXPECT_EQ(ctl->detailTick().value(), !detail);
        press(ctl->detailTick());
        EXPECT_EQ(r->drawDetail, !detail);
        press(ctl->detailTick());
        EXPECT_EQ(r->drawDetail, detail);
    }
}

// An unknown or empty style is replaced in the record as soon as the control opens. A flow outside
// the list is treated more gently: 9 is shown as "Smooth in" but stays 9 in the record.
TEST_F(DrawMoveMorphTest, StoredValuesOutsideTheirRanges) {
    struct Case {
        std::string style;
        int flow;
        const char *writtenStyle, *flowShown;
        int segment;
    } cases[] = {
        {"bogus", 9, ElementProperties::DRAW_STYLE_NORMAL, "Smooth in", 0},
        {"", -1, ElementProperties::DRAW_STYLE_NORMAL, "Smooth in", 0},
        {ElementProperties::DRAW_STYLE_MOVEIN, 2, ElementProperties::DRAW_STYLE_MOVEIN, "Bounce in", 1},
    };
    for (const auto& c : cases) {
        auto r = drawingRecord();
        r->drawStyle = c.style;
        r->movinFlow = c.flow;
        auto ctl = control(r);
        EXPECT_EQ(r->drawStyle, c.writtenStyle) << c.style;
        EXPECT_EQ(ComboBoxControl::textOf(ctl->flowList().value()), c.flowShown);
        EXPECT_EQ(r->movinFlow, c.flow); // kept until the list is changed
        EXPECT_EQ(ctl->styleSwitch().selectedIndex(), c.segment);
    }
}

// Opening the control must not alter a morph whose source is gone: the segment stays selected
// although it is disabled, and neither of the other panes shows. Leaving is one way, as a press on
// the morph segment afterwards has no effect.
TEST_F(DrawMoveMorphTest, AStoredMorphThatIsNoLongerPossibleStaysUntilLeft) {
    auto r = cloneOf(addDrawing()); // now the first element
    r->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    r->morphFromID = 42;
    auto ctl = control(r);
    EXPECT_FALSE(ctl->morphAvailable);
    EXPECT_EQ(ctl->styleSwitch().selectedIndex(), 2);
    EXPECT_FALSE(ctl->drawPane().visible());
    EXPECT_FALSE(ctl->moveInPane().visible());
    EXPECT_EQ(r->drawStyle, ElementProperties::DRAW_STYLE_MORPH);
    EXPECT_EQ(r->morphFromID, 42u);
    press(*ctl->styleSwitch().switches()[0]);
    EXPECT_EQ(r->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    press(*ctl->styleSwitch().switches()[2]);
    EXPECT_EQ(r->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
}
