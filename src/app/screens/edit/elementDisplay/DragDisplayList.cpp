/*
 * Lays the tiles out in a row inside a masked holder and scrolls by moving that holder's x between
 * a negative minimum and 0. A press either prepares a scroll or starts the hold timer; moves and
 * the release, heard on the stage, then decide between tap, scroll and item drag. During an item
 * drag the display order changes at once, while the records are reordered only on drop, so a
 * cancelled drag can be undone from them. Resting places in the records are the reference for
 * layout and for the room opened beside the popup. Tweens and timers carry the life token because
 * they hold raw pointers.
 */
#include "app/screens/edit/elementDisplay/DragDisplayList.h"

#include "app/DrawGlobals.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/MultipleSelectionController.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/MouseEvent.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
LogSource source() { return LogSource::ofClass("screens.edit.elementDisplay::DragDisplayList"); }

// Returns the tween's id, which createSpaceAfter keeps to tell whether the move is still live. The
// object is captured as a raw pointer, so its tweens must be killed before it is let go, as
// removeItem and clear do.
uint64_t moveX(pv::DisplayObject* o, double to, double seconds, pv::EaseFn ease, std::weak_ptr<const void> guard,
               std::function<void()> done = {}) {
    return pv::Tween::to(o, {{[o] { return o->x(); }, [o](double v) { o->setX(v); }, to}},
                  {.duration = seconds, .ease = ease, .onComplete = std::move(done), .guard = std::move(guard)});
}
} // namespace

DragDisplayList::DragDisplayList(double width, double height) : width_(0), height_(0) {
    surface_ = pv::Sprite::create();
    contents_ = pv::Sprite::create();
    mask_ = pv::Sprite::create();
    surface_->addChild(contents_);
    addChild(surface_);
    addChild(mask_);
    // The arrows are children of the list and not of the masked surface, so they stay visible
    // although they stand outside its width.
    surface_->setMask(mask_);
    startArrow_ = AssetGotoStartOfTimeline.create();
    endArrow_ = AssetGotoEndOfTimeline.create();
    addChild(startArrow_);
    addChild(endArrow_);
    if (std::isfinite(height) && height > 0) height_ = height;
    // Comes after the arrows are made, because redraw places them. A width that is refused leaves
    // the list at 0.
    setWidth(width);

    listeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        onPress(static_cast<pv::MouseEvent&>(e));
    });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_MOVE, [this](pv::Event& e) {
        onMove(static_cast<pv::MouseEvent&>(e));
    });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { onLeave(); });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_WHEEL, [this](pv::Event& e) {
        step(static_cast<pv::MouseEvent&>(e).delta > 0 ? +1 : -1);
    });
    listeners_ += startArrow_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { onArrowPress(+1); });
    // Scrolls and tile moves run on frames: the tiles in view follow them.
    if (auto* loop = pv::EventLoop::currentOrNull()) viewFrames_ = loop->addFrameCallback([this] { showTilesInView(); });
    listeners_ += endArrow_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { onArrowPress(-1); });
}

DragDisplayList::~DragDisplayList() {
    // Tweens and timers carry the life token and end by themselves.
    if (!pv::EventLoop::currentOrNull()) return;
    cancelHold();
    stopRepeat();
}

// ---------------------------------------------------------------- items

void DragDisplayList::addElement(std::shared_ptr<EachDragElement> entry, bool ordered) {
    if (!entry || !entry->displayObject) return;
    auto item = entry->displayObject;
    // The new item follows the selected one: with the selection at list index 2 it goes to list
    // index 3, which is record 2, since the popup at index 0 has no record. An unordered item gets
    // no record at all.
    const int current = indexOfItem(selectedItem);
    const int listIndex = current >= 0 ? current + 1 : itemCount();
    contents_->addChildAt(item, listIndex);
    if (ordered) elementData.addData(entry, listIndex - ignoreGap);
    selectedItem = item.get();
    // The item is already in the list here, so this is true only when something stands after it
    // and has to move along.
    if (listIndex < itemCount() - 1) {
        layoutAll();
    } else if (ordered) {
        // Placed after the resting place of the record before its own, which
        // is where that tile stands once any room for the popup has closed.
        const int r = listIndex - ignoreGap;
        double x = 0;
        if (r > 0) {
            const auto& before = elementData.theData[r - 1];
            x = before->startPoint().x + before->displayObject->width();
        }
        item->setX(x);
        item->setY(0);
        entry->setStartPos(x, 0);
    } else {
        item->setX(0);
        item->setY(0);
    }
    showTilesInView();
    DrawGlobals::mouseButtonDown = false;
}

void DragDisplayList::removeItem(pv::DisplayObject* item) {
    if (!item) return;
    // For an item without a record the index is -1, which removeData ignores.
    elementData.removeData(elementData.indexOfDO(item));
    pv::Tween::killTweensOf(item);
    if (selectedItem == item) selectedItem = nullptr;
    // The drag holds the item as a raw pointer, so it must end before the item leaves the list.
    if (dragged_ == item) endDrag();
    contents_->removeChild(item);
    layoutAll();
}

pv::DisplayObject* DragDisplayList::getItemAt(int index) const {
    if (index < 0 || index >= itemCount()) {
        SupportLog::report(source(),
                           "getItemAt: " + std::to_string(index) + " : index outside 0.." +
                               std::to_string(itemCount() - 1),
                           4);
        return nullptr;
    }
    return contents_->getChildAt(index).get();
}

int DragDisplayList::itemCount() const { return contents_->numChildren(); }

int DragDisplayList::indexOfItem(const pv::DisplayObject* item) const {
    return item ? contents_->getChildIndex(item) : -1;
}

// Places follow from the widths before them: three tiles 110 wide stand at 0, 110 and 220. Running
// tweens are killed first, or they would carry the tiles off again. The popup has no record and is
// left where it is.
void DragDisplayList::layoutAll() {
    double x = 0;
    for (const auto& record : elementData.theData) {
        auto* item = record->displayObject.get();
        pv::Tween::killTweensOf(item);
        item->setX(x);
        item->setY(0);
        record->setStartPos(x, 0);
        x += item->width();
    }
    showTilesInView();
}

void DragDisplayList::showTilesInView() {
    const double holderX = contents_->x();
    for (const auto& record : elementData.theData) {
        auto* item = record->displayObject.get();
        const double left = item->x() + holderX;
        // With the holder at -500, a tile 110 wide at x 110 ends at -280 and is hidden, while the
        // one at 220 ends at -170 and is shown. The popup's visibility is not touched here, which
        // holdFired relies on.
        const bool inView = left + item->width() > -SHOW_MARGIN && left < width_ + SHOW_MARGIN;
        if (item->visible() != inView) item->setVisible(inView);
    }
}

void DragDisplayList::clear() {
    // Both drags end while their items are still in the list. The scroll tween is killed further
    // down, before x goes back to 0, so that it cannot move the holder afterwards.
    endDrag();
    endScrollDrag();
    pressed_ = arrowPress_ = scrollPrepared_ = false;
    stageRelease_.disconnect();
    pv::Tween::killTweensOf(contents_.get());
    for (const auto& c : contents_->children()) pv::Tween::killTweensOf(c.get());
    contents_->removeChildren();
    contents_->setX(0);
    selectedItem = nullptr;
    elementData.clear();
    isTweening = false;
}

// ---------------------------------------------------------------- size

void DragDisplayList::setWidth(double w) {
    if (!std::isfinite(w) || w < 0) return;
    width_ = w;
    redraw();
    showTilesInView();
}

void DragDisplayList::setHeight(double h) {
    if (!std::isfinite(h) || h < 0) return;
    height_ = h;
    redraw();
}

void DragDisplayList::redraw() {
    startArrow_->setX(-ARROW_WIDTH);
    startArrow_->setY(0);
    endArrow_->setX(width_);
    endArrow_->setY(0);
    auto& g = surface_->graphics();
    g.clear();
    // The nearly transparent fill gives the surface a shape over its whole area, so a press beside
    // the tiles still lands on the list.
    g.beginFill(0x000000, 0.01);
    g.drawRect(0, 0, width_, height_);
    g.endFill();
    auto& m = mask_->graphics();
    m.clear();
    m.beginFill(0x000000, 1);
    m.drawRect(0, 0, width_, height_);
    m.endFill();
}

// ---------------------------------------------------------------- scrolling

double DragDisplayList::scrollPosition() const { return contents_->x(); }

// A list 600 wide with contents of 1000 can scroll to -400. Shorter contents give 0, which keeps
// the lower bound of the clamp from rising above the upper one.
double DragDisplayList::minimumScroll() const { return std::min(0.0, width_ - contents_->width()); }

void DragDisplayList::setScrollPosition(double x) {
    if (!std::isfinite(x)) return;
    pv::Tween::killTweensOf(contents_.get());
    contents_->setX(std::clamp(x, minimumScroll(), 0.0));
    showTilesInView();
}

void DragDisplayList::moveHolder(double to, double seconds, bool sineInOut) {
    moveX(contents_.get(), to, seconds, sineInOut ? pv::Ease::sineInOut : pv::Ease::sineOut, lifeToken());
}

// The way back starts from the completion of the way out, so killing the first tween also drops
// the return.
void DragDisplayList::bounce(double past, double back) {
    pv::DisplayObject* holder = contents_.get();
    auto guard = lifeToken();
    moveX(holder, past, 0.2, pv::Ease::sineOut, guard,
          [holder, back, guard] { moveX(holder, back, 0.2, pv::Ease::sineOut, guard); });
}

void DragDisplayList::step(int direction) {
    // The target is counted from where the holder is now, not from the last target, so fast
    // repeats do not pile up distance. With a minimum of -400, a step from -350 towards the end
    // aims at -450 and so swings to -500 and back to -400. A target of exactly 0 bounces too.
    const double target = contents_->x() + STEP * direction;
    const double minimum = minimumScroll();
    if (target < minimum)
        bounce(minimum - STEP, minimum);
    else if (target >= 0)
        bounce(STEP, 0);
    else
        moveHolder(target, 0.2);
}

void DragDisplayList::startRepeat(int direction) {
    // followFrame calls this on each frame in an edge zone; a repeat already running that way must
    // go on, or its interval would restart and an extra step be made each time.
    if (repeatTimer_ && repeatDirection_ == direction) return;
    stopRepeat();
    step(direction);
    repeatDirection_ = direction;
    auto guard = lifeToken();
    repeatTimer_ = pv::EventLoop::current().setInterval(
        [this, guard, direction] {
            if (!guard.expired()) step(direction);
        },
        REPEAT_MS);
}

void DragDisplayList::stopRepeat() {
    if (repeatTimer_) pv::EventLoop::current().clearInterval(repeatTimer_);
    repeatTimer_ = 0;
    repeatDirection_ = 0;
}

void DragDisplayList::cancelHold() {
    if (holdTimer_) pv::EventLoop::current().clearTimeout(holdTimer_);
    holdTimer_ = 0;
}

void DragDisplayList::endScrollDrag() {
    if (!scrollDrag_) return;
    scrollDrag_ = false;
    // A drag may pull the holder left by the full width of the contents, well past the minimum, so
    // it is eased back here.
    const double minimum = minimumScroll();
    if (contents_->x() > 0)
        moveHolder(0, 0.2, true);
    else if (contents_->x() < minimum)
        moveHolder(minimum, 0.2, true);
    DrawGlobals::mouseButtonDown = false;
}

// ---------------------------------------------------------------- pointer

pv::DisplayObject* DragDisplayList::itemOf(pv::DisplayObject* o) const {
    // Climbs to the direct child of the holder, so a press on a picture deep inside a tile yields
    // the tile.
    for (; o; o = o->parent())
        if (o->parent() == contents_.get()) return o;
    return nullptr;
}

bool DragDisplayList::onButton(pv::DisplayObject* o) const {
    // An arrow's press also bubbles to the list; being recognised here keeps onPress from treating
    // it as a scroll or a hold.
    for (; o && o != this; o = o->parent()) {
        if (dynamic_cast<BookButton*>(o)) return true;
        if (auto* spinner = dynamic_cast<SpinnerControl*>(o->parent()))
            if (o == &spinner->minusArrow() || o == &spinner->plusArrow()) return true;
        if (o == startArrow_.get() || o == endArrow_.get()) return true;
    }
    return false;
}

void DragDisplayList::onPress(pv::MouseEvent& e) {
    auto* target = dynamic_cast<pv::DisplayObject*>(e.target());
    if (!target || onButton(target)) return;
    DrawGlobals::mouseButtonDown = true;
    isTweening = false;
    itemDrag_ = false;
    pressed_ = true;
    pressTarget_ = target->weak_from_this();
    scrollPrepared_ = false;
    cancelHold();
    pv::DisplayObject* item = itemOf(target);
    auto record = item ? elementData.dataOfDO(item) : nullptr;
    // A press on a tile whose record is not draggable prepares a scroll. Presses on the popup, on
    // the bare surface or on a draggable record arm the hold instead.
    if (record && !record->draggable) {
        scrollPrepared_ = true;
        pressStageX_ = e.stageX;
        // Kept in the list's own coordinates, unlike the stage value above: one measures the
        // jitter, the other anchors the scroll to the pointer.
        pressLocalX_ = mouseX();
    } else {
        auto guard = lifeToken();
        holdTimer_ = pv::EventLoop::current().setTimeout(
            [this, guard] {
                if (guard.expired()) return;
                holdTimer_ = 0;
                holdFired();
            },
            HOLD_MS);
    }
    // The stage hears the release wherever the pointer is by then. The check keeps a second press
    // from adding another listener.
    if (stage() && !stageRelease_.connected())
        stageRelease_ = stage()->addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event& ev) {
            onRelease(static_cast<pv::MouseEvent&>(ev));
        });
}

void DragDisplayList::onArrowPress(int direction) {
    DrawGlobals::mouseButtonDown = true;
    pressed_ = true;
    arrowPress_ = true;
    pressTarget_.reset();
    startRepeat(direction);
    if (stage() && !stageRelease_.connected())
        stageRelease_ = stage()->addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event& ev) {
            onRelease(static_cast<pv::MouseEvent&>(ev));
        });
}

void DragDisplayList::onMove(pv::MouseEvent& e) {
    if (itemDrag_) {
        // While tiles change places their positions do not tell where the pointer would drop, so
        // the choice waits for the tweens.
        if (!isTweening) dropSide();
        return;
    }
    if (scrollDrag_) {
        contents_->setX(std::clamp(mouseX() + scrollOffset_, -contents_->width(), 0.0));
        showTilesInView();
        return;
    }
    // A move of 5 or less leaves the press a tap.
    if (pressed_ && scrollPrepared_ && e.buttonDown && !isTweening &&
        std::abs(e.stageX - pressStageX_) > TAP_JITTER) {
        scrollDrag_ = true;
        pv::Tween::killTweensOf(contents_.get());
        // With the holder at -120 and the press at 200 the offset is -320, so a pointer at 180
        // puts the holder at -140 and the contents follow it without a jump.
        scrollOffset_ = contents_->x() - pressLocalX_;
        contents_->setX(std::clamp(mouseX() + scrollOffset_, -contents_->width(), 0.0));
    }
}

void DragDisplayList::onRelease(pv::MouseEvent& e) {
    // Disconnected on each release, so the next press can listen again.
    stageRelease_.disconnect();
    if (!pressed_) return;
    pressed_ = false;
    if (arrowPress_) {
        arrowPress_ = false;
        stopRepeat();
        if (itemDrag_) drop();
        endScrollDrag();
    } else if (itemDrag_) {
        drop();
    } else {
        auto pressed = pressTarget_.lock();
        auto* target = dynamic_cast<pv::DisplayObject*>(e.target());
        // A tap needs the release on the very object that was pressed, with no scroll in between.
        // The weak pointer rules out one that has gone since.
        if (!scrollDrag_ && pressed && target == pressed.get() && target != surface_.get() &&
            target != contents_.get()) {
            pv::DisplayObject* item = itemOf(target);
            if (item && elementData.indexOfDO(item) >= 0) {
                // Set before the call, because the click function gets no argument. The popup has
                // no record and so never counts as a tapped tile.
                selectedItem = item;
                if (click_) click_();
            }
        }
        endScrollDrag();
    }
    scrollPrepared_ = false;
    cancelHold();
    DrawGlobals::mouseButtonDown = false;
}

void DragDisplayList::onLeave() {
    endScrollDrag();
    cancelHold();
    scrollPrepared_ = false;
    DrawGlobals::mouseButtonDown = false;
    // Leaving the list gives the item drag up instead of dropping the tile where it happens to be.
    if (itemDrag_) cancelDrag();
}

// ---------------------------------------------------------------- hold and drag

void DragDisplayList::holdFired() {
    // Only while an element is selected, which the shown popup tells.
    auto* popup = itemCount() > 0 ? contents_->getChildAt(0).get() : nullptr;
    // The popup is the first child and has no record. A first child with a record is a tile, and
    // then no drag may start.
    if (!popup || elementData.indexOfDO(popup) >= 0 || !popup->visible()) return;
    dispatchEvent(pv::Event(DRAG_ON, true));
    scrollDrag_ = false;
    scrollPrepared_ = false;
    // The copy is made by addDragger, so the drag runs only if a copy exists once the event has
    // been dispatched.
    if (copy_) itemDrag_ = true;
}

void DragDisplayList::addDragger() {
    pv::DisplayObject* item = selectedItem;
    if (!item || elementData.indexOfDO(item) < 0) return;
    if (copy_) removeChild(copy_.get());
    // Rounded up so no edge is cut off, and at least 1: a width of 110.2 gives 111, and 0 gives 1.
    const int w = std::max(1, int(std::ceil(item->width())));
    const int h = std::max(1, int(std::ceil(item->height())));
    std::shared_ptr<pv::BitmapData> picture;
    try {
        picture = pv::BitmapData::create(w, h, true, 0);
        picture->draw(*item);
    } catch (const std::exception& ex) {
        SupportLog::report(source(), std::string("addDragger: ") + ex.what(), 4);
        return;
    }
    auto bitmap = pv::Bitmap::create(picture, true);
    // Centred on the holder's origin, so the copy tilts about its middle and the pointer holds it
    // there.
    bitmap->setX(-w / 2.0);
    bitmap->setY(-h / 2.0);
    copy_ = pv::Sprite::create();
    // The copy lies under the pointer and would otherwise take the mouse events meant for the
    // list.
    copy_->setMouseEnabled(false);
    copy_->setMouseChildren(false);
    copy_->addChild(bitmap);
    copy_->setX(mouseX());
    copy_->setY(item->height() / 2);
    addChild(copy_);
    pv::Sprite* c = copy_.get();
    pv::Tween::to(c, {{[c] { return c->rotation(); }, [c](double v) { c->setRotation(v); }, -5}},
                  {.duration = 0.2, .ease = pv::Ease::sineOut, .guard = lifeToken()});
    dragged_ = item;
    startIndex_ = returnIndex_ = dragIndex = indexOfItem(item);
    lastSide_ = 0;
    frames_ = pv::EventLoop::current().addFrameCallback([this] { followFrame(); });
}

void DragDisplayList::followFrame() {
    if (!copy_) return;
    copy_->setX(mouseX());
    if (!itemDrag_) return;
    // In a list 600 wide the right zone begins beyond 550. There the tile goes to the last place
    // while the list scrolls on; in the left zone it goes to place 1, the first after the popup.
    if (copy_->x() > width_ - EDGE_ZONE) {
        if (!isTweening) arrangeAt(itemCount() - 1);
        startRepeat(-1);
    } else if (copy_->x() < EDGE_ZONE) {
        if (!isTweening) arrangeAt(1);
        startRepeat(+1);
    } else {
        stopRepeat();
    }
}

// Finds the tile under the pointer and which side of it the dragged one should take. With the
// dragged tile at 2 and the pointer over tile 4, a quarter of the way in is the limit: at 0.3 the
// tile goes to 4, at 0.2 to 3. For tiles before it the limit is three quarters, so a swap comes
// early in either direction.
void DragDisplayList::dropSide() {
    const double px = contents_->mouseX();
    const int n = itemCount();
    const int draggedAt = indexOfItem(dragged_);
    int side = 0;
    int t = -1;
    const auto& items = contents_->children();
    for (int i = ignoreGap; i < n; ++i) {
        auto* item = items[i].get();
        const double w = item->width();
        if (px < item->x() || px >= item->x() + w || w <= 0) continue;
        if (item == dragged_) break;
        const double r = (px - item->x()) / w;
        t = i;
        if (i > draggedAt)
            side = r > 0.25 ? +1 : -1;
        else
            side = r < 0.75 ? -1 : +1;
        break;
    }
    // Acts only when the side changes. Over the dragged tile itself the side is 0, which clears
    // the memory so that the next tile counts as a change again.
    if (side != lastSide_) {
        lastSide_ = side;
        if (side == -1) arrangeAt(t < draggedAt ? t : t - 1);
        if (side == +1) arrangeAt(t < draggedAt ? t + 1 : t);
        return;
    }
    if (n <= ignoreGap) return;
    auto* first = contents_->getChildAt(ignoreGap).get();
    auto* last = contents_->getChildAt(n - 1).get();
    // Beyond either end there is no tile under the pointer, so the outermost place is taken.
    if (px < first->x())
        arrangeAt(ignoreGap);
    else if (px > last->x() + last->width())
        arrangeAt(n - 1);
}

void DragDisplayList::arrangeAt(int p) {
    const int n = itemCount();
    if (!dragged_ || p < ignoreGap || p >= n || p == indexOfItem(dragged_)) return;
    dragIndex = p;
    const auto& items = contents_->children();
    // The places are read before the order changes, and each then goes to the item now at that
    // index. With A, B and C at 0, 110 and 220, moving A last sends B to 0, C to 110 and A to 220.
    std::vector<pv::Point> places;
    places.reserve(n - ignoreGap);
    for (int k = ignoreGap; k < n; ++k) {
        auto* item = items[k].get();
        places.push_back({item->x(), item->y()});
    }
    contents_->setChildIndex(dragged_, p);
    bool moving = false;
    auto guard = lifeToken();
    for (int k = ignoreGap; k < n; ++k) {
        auto* item = items[k].get();
        const pv::Point& to = places[k - ignoreGap];
        // An item already there rests there (nothing moves while arranging).
        if (item->x() == to.x && item->y() == to.y) continue;
        if (auto record = elementData.dataOfDO(item)) record->setStartPos(to.x, to.y);
        moving = true;
        pv::Tween::to(item,
                      {{[item] { return item->x(); }, [item](double v) { item->setX(v); }, to.x},
                       {[item] { return item->y(); }, [item](double v) { item->setY(v); }, to.y}},
                      {.duration = 0.1, .ease = pv::Ease::sineInOut, .onComplete = [this, guard] {
                           if (!guard.expired()) isTweening = false;
                       },
                       .guard = guard});
    }
    // Set only when a tween was started; otherwise no completion would clear it and the drag would
    // stay blocked.
    isTweening = moving;
}

void DragDisplayList::drop() {
    // List indexes become record indexes by leaving out the popup. From 2 to 4 in a list of tiles
    // A, B, C, D means record 1 to 3: B is taken out and put back at the end, giving A, C, D, B.
    const int from = startIndex_ - ignoreGap;
    const int to = dragIndex - ignoreGap;
    if (from != to && from >= 0 && from < elementData.size() && to >= 0 && to < elementData.size()) {
        auto record = elementData.theData[from];
        elementData.removeData(from);
        elementData.addData(record, to);
    }
    // The drag ends before the event goes out, so listeners find the new record order and no drag
    // running. dragIndex keeps its value for them.
    endDrag();
    dispatchEvent(pv::Event(CANVAS_UPDATE, true));
}

void DragDisplayList::cancelDrag() {
    // The records were not reordered during the drag, so the display order goes back to the start
    // index and the resting places are summed up anew from the records. The tiles themselves are
    // not moved here.
    if (dragged_ && startIndex_ >= ignoreGap && startIndex_ < itemCount())
        contents_->setChildIndex(dragged_, startIndex_);
    dragIndex = returnIndex_;
    double x = 0;
    for (const auto& record : elementData.theData) {
        record->setStartPos(x, 0);
        x += record->displayObject->width();
    }
    endDrag();
    dispatchEvent(pv::Event(DO_RESET, true));
    dispatchEvent(pv::Event(CANVAS_UPDATE, true));
}

void DragDisplayList::endDrag() {
    // The frame callback goes first, since it uses the copy. With it gone nothing else would end
    // an edge scroll, hence stopRepeat below.
    frames_.disconnect();
    if (copy_) {
        pv::Tween::killTweensOf(copy_.get());
        removeChild(copy_.get());
        copy_.reset();
    }
    dragged_ = nullptr;
    isTweening = false;
    itemDrag_ = false;
    cancelHold();
    stopRepeat();
}

// ---------------------------------------------------------------- room for the popup

void DragDisplayList::createSpaceAfter(pv::DisplayObject* item, double extra) {
    const int at = indexOfItem(item);
    if (at < 0) return;
    auto guard = lifeToken();
    // Opening the same room again in the same instant (the selection is
    // shown twice on a tap) would restart each move from where it already
    // starts: the moves still on their way there are kept.
    const double now = pv::EventLoop::current().getTimer();
    // The remembered moves count only within one timer instant; a later call starts afresh.
    if (now != roomAtMs_) roomMoves_.clear();
    roomAtMs_ = now;
    for (int k = 0; k < elementData.size(); ++k) {
        const auto& record = elementData.theData[k];
        auto* tile = record->displayObject.get();
        // Tiles after the item shift by the extra width and the others return to rest. With the
        // item at list index 2 and an extra of 200, the record resting at 220 goes to 420, while
        // those at 0 and 110 stay.
        const double to = record->startPoint().x + (k + ignoreGap > at ? extra : 0);
        if (tile->x() == to && !pv::Tween::isTweening(tile)) continue;
        auto made = roomMoves_.find(tile);
        // Kept only if the target is the same and the tween still runs.
        if (made != roomMoves_.end() && made->second.to == to && pv::Tween::isLive(made->second.id)) continue;
        roomMoves_[tile] = {moveX(tile, to, 0.2, pv::Ease::sineOut, guard), to};
    }
    // The item's resting place: where it stands once any earlier room has closed.
    auto record = elementData.dataOfDO(item);
    const double itemX = record ? record->startPoint().x : item->x();
    // The item's place as seen in the list. With width 600 and extra 200 the limit is 285: an item
    // at 440 moves the holder to -155, which puts the item at 285. One cut off on the left is
    // brought to 0, unless several elements are selected.
    const double v = itemX + contents_->x();
    if (v < 0 && MultipleSelectionController::instance().totalElements() <= 1)
        moveHolder(-itemX, 0.35);
    else if (v > width_ - (extra + 115))
        moveHolder(-itemX + width_ - (extra + 115), 0.35);
}
