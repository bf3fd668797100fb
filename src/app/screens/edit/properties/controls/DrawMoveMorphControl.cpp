/*
 * Lets the user choose between drawing, moving in and morphing an element, and writes each choice
 * straight into the shared record, with no confirming step. The constructor lays three panes in
 * the same area, and switchChanged() shows the one for the selected segment, stores its style and
 * dispatches the change event. The morph pane exists only if the canvas offers an earlier element
 * that is not text. Its tiles come from buildMorphList(), which runs at construction and again
 * after each choice of source. Changes to the options inside a pane reach the record without an
 * event from this control.
 */
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"

#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/MoveElementIn.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/controls/MoveInPositionControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

#include <any>
#include <algorithm>

namespace {
constexpr double kSwitchHeight = 30;
constexpr double kPaneWidth = 300;
constexpr uint32_t kDescColour = 0xA8A8A8;

std::shared_ptr<BookText> text(double size, uint32_t colour, double width, const std::string& s, bool wrap = false) {
    auto t = std::make_shared<BookText>(size, colour);
    t->setWidth(width);
    t->setSelectable(false);
    t->setMouseEnabled(false);
    if (wrap) {
        t->setWordWrap(true);
        t->setMultiline(true);
        t->setHeight(50);
    } else {
        t->setHeight(20);
    }
    t->setText(s);
    return t;
}
} // namespace

// A segment other than MOVE_IN or MORPH counts as normal drawing. The constructor maps the other
// way with the same default, so a record with an unknown style opens on DRAW.
const char* DrawMoveMorphControl::styleOf(int segment) {
    if (segment == MOVE_IN) return ElementProperties::DRAW_STYLE_MOVEIN;
    if (segment == MORPH) return ElementProperties::DRAW_STYLE_MORPH;
    return ElementProperties::DRAW_STYLE_NORMAL;
}

DrawMoveMorphControl::DrawMoveMorphControl(std::shared_ptr<ElementProperties> record, DrawCanvas* canvas,
                                           int elementIndex)
    : record_(std::move(record)), canvas_(canvas) {
    wid = CONTROL_WIDTH;
    hei = CONTROL_HEIGHT;
    // An index doubles as the count of elements in front of it: index 3 leaves elements 0, 1 and 2
    // as candidates. With -1 the whole canvas is looked at, and buildMorphList() stops at the
    // element itself.
    elementCount_ = elementIndex == -1 ? (canvas_ ? canvas_->elementCount() : 0) : elementIndex;

    // 1. The style switch.
    switch_ = std::make_shared<TextSwitchCollection>(std::vector<std::string>{"DRAW", "MOVE IN", "MORPH"}, kPaneWidth);
    switch_->setWidth(kPaneWidth);
    switch_->setHeight(kSwitchHeight);
    int selected = DRAW;
    if (record_->drawStyle == ElementProperties::DRAW_STYLE_MOVEIN) selected = MOVE_IN;
    if (record_->drawStyle == ElementProperties::DRAW_STYLE_MORPH) selected = MORPH;
    switch_->setSelectedIndex(selected);
    addChild(switch_);

    // 2. Morph availability.
    DrawImage* first = canvas_ ? canvas_->getFirstDI() : nullptr;
    // Morphing needs an earlier element to start from. It is ruled out for text, for a missing
    // canvas or first element, for a count of 0, and when this element is itself the first. These
    // tests do not look at what the earlier elements are; the empty-list test further down does.
    if (record_->elementType == ElementProperties::TYPE_TEXT || !first || elementCount_ <= 0 ||
        (first->properties && first->properties->elementID == record_->elementID))
        morphAvailable = false;

    // 3. The options area.
    auto area = ImageFunctions::createSpriteBox(CONTROL_WIDTH, 100, 0xFFFFFF, 0.3);
    area->setY(kSwitchHeight + 5);
    addChild(area);

    // 4. Draw pane.
    drawPane_ = pv::Sprite::create();
    drawPane_->addChild(text(14, kDescColour, kPaneWidth, GetText::message("drawmovemorphcontrol_animation_desc"), true));
    // The tick means the opposite of the stored flag: ticked is drawDetail false. The value is
    // therefore negated both here and in the handler.
    detailTick_ = std::make_shared<TickboxControl>(kPaneWidth, GetText::message("drawmovemorphcontrol_only_draw_strokes"),
                                                   !record_->drawDetail);
    detailTick_->setY(60);
    listeners_ += detailTick_->addEventListener(pv::Event::CHANGE,
                                                [this](pv::Event&) { record_->drawDetail = !detailTick_->value(); });
    drawPane_->addChild(detailTick_);
    area->addChild(drawPane_);

    // 5. Move-in pane.
    moveInPane_ = pv::Sprite::create();
    picker_ = std::make_shared<MoveInPositionControl>(record_->movinCompass, record_->movinArc);
    picker_->setX(5);
    picker_->setY(5);
    moveInPane_->addChild(picker_);
    auto moveText = text(14, kDescColour, 190, GetText::message("drawmovemorphcontrol_move_in"));
    moveText->setX(105);
    moveText->setY(15);
    moveInPane_->addChild(moveText);
    std::vector<ComboItem> flows;
    for (const char* name : MovinEquationXY::flowNames) flows.emplace_back(std::string(name));
    // A stored flow outside 0 to 2 would index past the names, so the list starts from entry 0
    // instead. The record keeps its old value until the user changes the list.
    const int flow = (record_->movinFlow >= 0 && record_->movinFlow <= 2) ? record_->movinFlow : 0;
    flowList_ = std::make_shared<ComboBoxControl>(flows, "", 145, flows[size_t(flow)]);
    flowList_->setX(105);
    flowList_->setY(50);
    moveInPane_->addChild(flowList_);
    // The picker sends the same event for a direction press and an arc press, so both values are
    // copied each time.
    listeners_ += picker_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        record_->movinCompass = picker_->value();
        record_->movinArc = picker_->arcValue();
    });
    listeners_ += flowList_->addEventListener(pv::Event::CHANGE,
                                              [this](pv::Event&) { record_->movinFlow = flowList_->selectedIndex(); });
    area->addChild(moveInPane_);

    // 6. Morph pane, while MORPH can still be had.
    if (morphAvailable) {
        // The cast matches only an item that holds exactly a uint32_t, so the id put into the
        // tiles must keep that type.
        grid_ = std::make_shared<ScrollGrid>(true, [this](ScrollGridItem& item) {
            if (const auto* id = std::any_cast<uint32_t>(&item.messageData)) chooseSource(*id);
        });
        grid_->fixedWidth = int(TILE_SIDE);
        grid_->fixedHeight = int(TILE_SIDE);
        grid_->setWidth(kPaneWidth);
        grid_->setHeight(80);
        buildMorphList();
        // The earlier elements may all be text or lack properties, which leaves no tiles. The grid
        // is then dropped, and morphPane_ and removeOld_ stay null, so code using them has to
        // check.
        if (grid_->itemCount() == 0) {
            morphAvailable = false;
            grid_.reset();
        } else {
            morphPane_ = pv::Sprite::create();
            morphPane_->addChild(text(12, kDescColour, 150, GetText::message("drawmovemorphcontrol_morph_from")));
            auto clear = text(12, kDescColour, 200, GetText::message("drawmovemorphcontrol_clear_item"));
            clear->align("right");
            clear->setX(kPaneWidth - 30 - 200);
            morphPane_->addChild(clear);
            removeOld_ = std::make_shared<TickboxControl>(30, "", record_->morphRemoveOld);
            removeOld_->setX(kPaneWidth - 30);
            removeOld_->setY(-6);
            listeners_ += removeOld_->addEventListener(
                pv::Event::CHANGE, [this](pv::Event&) { record_->morphRemoveOld = removeOld_->value(); });
            morphPane_->addChild(removeOld_);
            grid_->setY(20);
            morphPane_->addChild(grid_);
            area->addChild(morphPane_);
            grid_->refresh();
        }
    }
    // Comes before switchChanged() below, so the style stored there follows the segment selected
    // after the disabling.
    if (!morphAvailable) switch_->disableIndex(MORPH);

    listeners_ += switch_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { switchChanged(); });
    // 7. The first switch change.
    switchChanged();
}

DrawMoveMorphControl::~DrawMoveMorphControl() {
    // The handlers capture this, so they are disconnected before the grid is emptied.
    listeners_.clear();
    if (grid_) grid_->clear(false);
}

void DrawMoveMorphControl::switchChanged() {
    const int s = switch_->selectedIndex();
    drawPane_->setVisible(s == DRAW);
    moveInPane_->setVisible(s == MOVE_IN);
    if (morphPane_) morphPane_->setVisible(s == MORPH);
    // Stored before the event goes out, so a listener reading the record sees the new style. The
    // options of the other styles are left in the record and reappear when the user switches back.
    record_->drawStyle = styleOf(s);
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

// Fills the grid but does not refresh it; both callers do that afterwards.
void DrawMoveMorphControl::buildMorphList() {
    ++builds_;
    grid_->clear(false);
    if (!canvas_) return;
    // The count was taken at construction, so it is limited to what the canvas holds now.
    const int count = std::min(elementCount_, canvas_->elementCount());
    for (int i = 0; i < count; ++i) {
        DrawImage* e = canvas_->getDrawImageAtIndex(i);
        if (!e || !e->properties) continue;
        const ElementProperties& p = *e->properties;
        // Only elements before this one can be sources, so its own id ends the search, while text
        // is merely skipped. With a drawing, a text, this element and another drawing, the list
        // gets just the first.
        if (p.elementID == record_->elementID) break;
        if (p.elementType == ElementProperties::TYPE_TEXT) continue;
        const bool current = p.elementID == record_->morphFromID;
        auto tile = ImageFunctions::createSpriteBox(TILE_SIDE, TILE_SIDE, current ? SOURCE_COLOUR : 0xFFFFFF);
        // An element without a usable snapshot still gets a tile, a plain one, and can be chosen.
        if (e->snapshot && e->snapshot->width() > 0 && e->snapshot->height() > 0) {
            auto thumb = ImageFunctions::imageFromBitmapData(e->snapshot, THUMB_SIDE, THUMB_SIDE, true);
            // Centres the picture in the 52-unit tile: one of 50 by 30 sits at x 1 and y 11.
            thumb->setX((TILE_SIDE - thumb->width()) / 2);
            thumb->setY((TILE_SIDE - thumb->height()) / 2);
            tile->addChild(thumb);
        }
        grid_->addItem(std::make_shared<ScrollGridItem>(tile, "", "", !current, "", std::any(p.elementID)));
    }
}

// The highlight is the tile's background, painted when the tile is made, so a new source means
// rebuilding the list. The id comes by value and stays valid when the rebuild clears the pressed
// item out of the grid.
void DrawMoveMorphControl::chooseSource(uint32_t elementID) {
    if (!grid_) return;
    record_->morphFromID = elementID;
    // Read before the rebuild empties the grid, and set again once the new tiles are in and
    // refreshed.
    const int page = grid_->currentPage();
    buildMorphList();
    grid_->refresh();
    grid_->setCurrentPage(page);
}
