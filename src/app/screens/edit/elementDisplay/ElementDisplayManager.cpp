/*
 * Keeps a row of tiles in step with the elements of a canvas and puts a properties popup in the
 * place of the chosen tile. populateList and add build tiles and give them to the drag list, which
 * keeps them alive; tiles_ and selected_ hold plain pointers that must be dropped when a tile
 * goes. A tap runs through tileTapped to showProperties, which opens a gap for the popup. A drag
 * runs through dragOn and later canvasUpdate, which carries the new place to the canvas and
 * selects the tile again. The canvas has to be set with show before populateList, or no tiles are
 * made.
 */
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"

#include "app/DrawGlobals.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/edit/elementDisplay/CreateItemElement.h"
#include "app/screens/edit/elementDisplay/DragDisplayList.h"
#include "app/screens/edit/elementDisplay/PopupProperties.h"
#include "app/utilities/MultipleSelectionController.h"
#include "platform/display/BitmapData.h"
#include "platform/tween/Tween.h"

#include <cmath>

namespace {
// A time that is NaN or infinite counts as 0, so that one bad record does not spoil the start of
// every element after it.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }
} // namespace

ElementDisplayManager::ElementDisplayManager() {
    hei = HEIGHT;
    list_ = std::make_shared<DragDisplayList>(0, HEIGHT);
    list_->setX(ARROW_ROOM);
    addChild(list_);
    // The popup is not added as a child here: initList puts it into the list as an item, and this
    // pointer keeps it alive while the list is cleared and filled again.
    popup_ = std::make_shared<PopupProperties>();
    popup_->setVisible(false);
    list_->setClickFunction([this] { tileTapped(); });
    listeners_ += list_->addEventListener(DragDisplayList::DRAG_ON, [this](pv::Event&) { dragOn(); });
    listeners_ += list_->addEventListener(DragDisplayList::CANVAS_UPDATE, [this](pv::Event&) { canvasUpdate(); });
    listeners_ += list_->addEventListener(DragDisplayList::DO_RESET, [this](pv::Event&) { resetTiles(true); });
    listeners_ += popup_->addEventListener(PopupProperties::ZOOM_TO_SELECTED, [this](pv::Event&) { zoomToSelected(); });
}

// Tile moves carry the life token and end by themselves.
ElementDisplayManager::~ElementDisplayManager() = default;

// Only stores the pointer, without owning the canvas or building tiles, so the canvas must outlive
// its use here.
void ElementDisplayManager::show(DrawCanvas* canvas) { canvas_ = canvas; }

void ElementDisplayManager::setWidth(double w) {
    if (!acceptableSize(w, "width")) return;
    ContainerBase::setWidth(w);
    // The list loses the arrow room on both sides: a width of 300 leaves 300 - 2 * 16 = 268, and a
    // width below 32 gives 0 instead of a negative size.
    list_->setWidth(std::max(0.0, w - 2 * ARROW_ROOM));
}

// ---------------------------------------------------------------- tiles

std::shared_ptr<CreateItemElement> ElementDisplayManager::makeTile(DrawImage* element) {
    auto tile = std::make_shared<CreateItemElement>(element);
    // The map does not own the tile, so the caller has to pass the returned pointer on to the
    // list, or this entry would dangle.
    tiles_[element] = tile.get();
    tile->setPicture();
    return tile;
}

CreateItemElement* ElementDisplayManager::tileOf(const DrawImage* element) const {
    auto it = tiles_.find(element);
    return it == tiles_.end() ? nullptr : it->second;
}

CreateItemElement* ElementDisplayManager::tileAt(int index) const {
    const auto& data = list_->elementData.theData;
    if (index < 0 || index >= int(data.size())) return nullptr;
    return dynamic_cast<CreateItemElement*>(data[index]->displayObject.get());
}

int ElementDisplayManager::tileCount() const { return list_->elementData.size(); }

void ElementDisplayManager::clear() {
    popup_->hide();
    // The moves hold raw tile pointers, so they are stopped while the list still keeps the tiles
    // alive.
    for (const auto& [element, tile] : tiles_) pv::Tween::killTweensOf(tile);
    list_->clear();
    tiles_.clear();
    selected_ = nullptr;
    // Makes the next populateList or add put the popup back into the emptied list.
    initialised_ = false;
}

void ElementDisplayManager::initList() {
    if (initialised_) return;
    list_->selectedItem = nullptr;
    // The popup is the one item added as draggable; tiles are added with false, so a drag starts
    // from the popup that stands in for the selected tile.
    list_->addElement(std::make_shared<EachDragElement>(popup_, true), false);
    initialised_ = true;
}

// Expects an empty strip: unlike add, it does not look for an existing tile, so a second call
// without clear would make another tile for each element.
void ElementDisplayManager::populateList() {
    initList();
    if (canvas_)
        for (int i = 0, n = canvas_->getDrawImageCount(); i < n; ++i)
            if (DrawImage* element = canvas_->getDrawImageAtIndex(i))
                list_->addElement(std::make_shared<EachDragElement>(makeTile(element), false), true);
    list_->refresh();
}

void ElementDisplayManager::add(DrawImage* element) {
    if (!element) return;
    if (!initialised_) initList();
    // The element must already be in the canvas for its place to be found; with no canvas, or an
    // index outside the list, no item is named as the one to insert after.
    const int index = canvas_ ? canvas_->getDrawImageIndex(element) : -1;
    // The tile goes in right after the item before the element's place.
    list_->selectedItem = index >= 0 && index < list_->itemCount() ? list_->getItemAt(index) : nullptr;
    // A second add of the same element makes no tile and sends no ITEM_ADDED.
    if (tileOf(element)) return;
    list_->addElement(std::make_shared<EachDragElement>(makeTile(element), false), true);
    dispatchEvent(pv::Event(ITEM_ADDED));
}

void ElementDisplayManager::remove(DrawImage* element, bool keepScrollPosition) {
    CreateItemElement* tile = tileOf(element);
    if (!tile) {
        hideProperties();
        return;
    }
    const double scroll = list_->scrollPosition();
    // Cleared before the tile leaves the list, because hideProperties below would otherwise read
    // the element through a pointer to a removed tile.
    if (selected_ == tile) selected_ = nullptr;
    tiles_.erase(element);
    list_->removeItem(tile);
    // The popup closes first, so that the range is that of the shorter list.
    hideProperties();
    if (keepScrollPosition) list_->setScrollPosition(scroll);
}

void ElementDisplayManager::updateDI(DrawImage* element) {
    if (CreateItemElement* tile = tileOf(element)) tile->setPicture();
}

// ---------------------------------------------------------------- selection

double ElementDisplayManager::startOf(int place) const {
    // Adds up draw, pause and transition time of the elements before the given place, in canvas
    // order. If element 0 has 2000, 500 and 300 ms, place 1 starts at 2800; place 0 starts at 0.
    // Elements without properties add nothing.
    if (!canvas_) return 0;
    double sum = 0;
    for (int i = 0; i < place; ++i) {
        DrawImage* e = canvas_->getDrawImageAtIndex(i);
        if (!e || !e->properties) continue;
        const auto& p = *e->properties;
        sum += finiteOr0(p.targetTime()) + finiteOr0(p.pauseTime()) + finiteOr0(p.transitionTime);
    }
    // Finite times can still overflow when added, so the sum is checked again before it is rounded
    // to whole milliseconds.
    return std::isfinite(sum) ? std::round(sum) : 0;
}

void ElementDisplayManager::tileTapped() {
    // The cast gives null when the selected item is the popup or nothing, and the tap then has no
    // effect.
    auto* tile = dynamic_cast<CreateItemElement*>(list_->selectedItem);
    if (!tile) return;
    DrawImage* element = tile->DI();
    if (!element) return;
    element->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    auto& selection = MultipleSelectionController::instance();
    // The shared selection is set before showProperties, whose resetTiles reads it through
    // updateSelection to mark the tiles.
    selection.removeAll();
    selection.addElement(element);
    showProperties(element, element->properties, startOf(list_->elementData.indexOfDO(tile)));
}

void ElementDisplayManager::showProperties(DrawImage* element, std::shared_ptr<ElementProperties> record,
                                           double startMs) {
    CreateItemElement* tile = tileOf(element);
    // Compared before selected_ is overwritten. Showing the same tile again skips the reset, so
    // the other tiles do not slide back and forth.
    const bool changed = tile != selected_;
    start_ = startMs;
    if (!tile) return;
    selected_ = tile;
    list_->selectedItem = tile;
    if (!tile->hasPicture()) tile->setPicture();
    // Has to come before the lines below: resetTiles makes each tile opaque and clickable again
    // and clears its mark, which would undo what is set for the selected one.
    if (changed) resetTiles(true);
    popup_->show(std::move(record), startMs);
    tile->setSelected(true);
    // The tile's own width already counts towards the room, so the gap is only the popup width
    // less one thumb.
    list_->createSpaceAfter(tile, PopupProperties::OPEN_WIDTH - DrawGlobals::ORDER_ITEM_THUMB);
    if (auto data = list_->elementData.dataOfDO(tile)) popup_->setX(data->startPoint().x);
    tile->setMouseEnabled(false);
    tile->setMouseChildren(false);
    // The tile stays in the list, unseen and deaf to the mouse, so that it keeps its place in the
    // order while the popup covers it.
    tile->setAlpha(0);
}

void ElementDisplayManager::hideProperties() {
    // Runs while selected_ still names the tile, since the element is reached through it.
    if (selected_)
        if (DrawImage* e = selected_->DI(); e && e->snapshot) e->getNewSnapshot(e->snapshot, false);
    selected_ = nullptr;
    list_->selectedItem = nullptr;
    if (!initialised_) return;
    popup_->hide();
    popup_->setX(0);
    // Tiles jump to their resting places without a tween. The shared selection is not emptied
    // here, so its elements are marked again; clearSelection is what empties it.
    resetTiles(false);
}

void ElementDisplayManager::clearSelection() {
    selected_ = nullptr;
    list_->selectedItem = nullptr;
    MultipleSelectionController::instance().removeAll();
    updateSelection();
}

// Works in two passes: first all marks and edit flags are taken off, then they are set from the
// shared selection. The order matters, as an element in the selection would otherwise lose its
// flags again.
void ElementDisplayManager::updateSelection() {
    // Each tile's own element: the list and the canvas can differ in order
    // for a moment (a drop before the canvas follows).
    for (const auto& record : list_->elementData.theData) {
        auto* tile = static_cast<CreateItemElement*>(record->displayObject.get());
        tile->setSelected(false);
        if (DrawImage* e = tile->DI(); e && (e->multipleEdit || e->allowEditing())) {
            e->multipleEdit = false;
            e->setAllowEditing(false);
        }
    }
    for (DrawImage* e : MultipleSelectionController::instance().selectedElements) {
        // A selected element without a tile still becomes editable; only the mark on the strip is
        // left out.
        if (CreateItemElement* tile = tileOf(e)) tile->setSelected(true);
        e->multipleEdit = true;
        e->setAllowEditing(true);
    }
}

// Brings each tile back to its resting place, opacity and mouse handling, then marks the selection
// anew. Old moves are stopped first, or they would go on pulling the tile to a former target.
void ElementDisplayManager::resetTiles(bool withMovement) {
    bool moving = false;
    for (const auto& record : list_->elementData.theData) {
        auto* tile = record->displayObject.get();
        pv::Tween::killTweensOf(tile);
        tile->setMouseEnabled(true);
        static_cast<CreateItemElement*>(tile)->setMouseChildren(true);
        const pv::Point rest = record->startPoint();
        if (withMovement) {
            if (tile->x() != rest.x || tile->y() != rest.y) {
                moving = true;
                DragDisplayList* list = list_.get();
                pv::Tween::to(tile,
                              {{[tile] { return tile->x(); }, [tile](double v) { tile->setX(v); }, rest.x},
                               {[tile] { return tile->y(); }, [tile](double v) { tile->setY(v); }, rest.y}},
                              {.duration = 0.2, .ease = pv::Ease::sineOut, .onComplete = [list] {
                                   list->isTweening = false;
                               },
                               .guard = lifeToken()});
            }
        } else {
            if (tile->x() != rest.x) tile->setX(rest.x);
            if (tile->y() != rest.y) tile->setY(rest.y);
        }
        if (tile->alpha() != 1) tile->setAlpha(1);
    }
    // Set only when a tween was started, because it is the end of a tween that clears it.
    if (moving) list_->isTweening = true;
    updateSelection();
}

// ---------------------------------------------------------------- reorder

void ElementDisplayManager::dragOn() {
    if (!selected_) return;
    list_->selectedItem = selected_;
    // The popup closes but selected_ stays, since canvasUpdate needs it to know which element was
    // dropped.
    popup_->hide();
    resetTiles(true);
    list_->addDragger();
    // Must follow resetTiles, which sets the opacity back to 1.
    selected_->setAlpha(0.2);
}

void ElementDisplayManager::canvasUpdate() {
    CreateItemElement* tile = selected_;
    if (!tile) return;
    DrawImage* element = tile->DI();
    // The canvas is reordered only if the element still sits directly in its container; it may
    // have been taken out during the drag.
    if (canvas_ && element && element->parent() == canvas_->elementContainer.get()) {
        const int from = canvas_->getDrawImageIndex(element);
        const int to = list_->dragIndex - DragDisplayList::ignoreGap;
        // With four elements the places are 0 to 3, so 4 or a negative place is refused. A drop on
        // the old place moves nothing and sends no ORDER_CHANGED.
        if (to >= 0 && to < canvas_->getDrawImageCount() && to != from) {
            canvas_->elementContainer->setChildIndex(element, to);
            dispatchEvent(pv::Event(ORDER_CHANGED));
        }
    }
    // Called here because the tile is still the selected one, so showProperties will see no change
    // and skip its own reset.
    resetTiles(true);
    list_->selectedItem = tile;
    // Opens the popup again through the tap path. The canvas has its new order by now, so the
    // start time is summed over the new predecessors.
    tileTapped();
}

void ElementDisplayManager::zoomToSelected() {
    if (!canvas_ || !selected_) return;
    if (DrawImage* e = selected_->DI()) canvas_->gotoCameraPosition(e, 350);
}
