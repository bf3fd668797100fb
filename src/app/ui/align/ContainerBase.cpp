/*
 * Keeps an ordered list of weakly held children with their layout modes and places them in
 * alignControls. Adding a child only restarts a short timer, while setting a size runs the pass
 * immediately. The pass goes through the list once, and each bar takes space from the edges that
 * later entries see, so the order of addition decides the result. Removing a child drops its entry
 * but does not start a pass.
 */
#include "app/ui/align/ContainerBase.h"

#include "app/DrawGlobals.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"

#include <algorithm>
#include <cmath>

ContainerBase::ContainerBase() = default;

ContainerBase::~ContainerBase() {
    // The pending callback holds a raw this, so it is cancelled here. The event loop may already
    // be gone at this point, hence the null check.
    if (layoutTimeout_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(layoutTimeout_);
}

void ContainerBase::initContainer() {
    pv::Rectangle b = localBounds(true);
    if (b.width > 0) wid = b.width;
    if (b.height > 0) hei = b.height;
}

bool ContainerBase::acceptableSize(double v, const char* what) const {
    if (std::isfinite(v) && v >= 0) return true;
    SupportLog::report(LogSource::ofClass("ui.align::ContainerBase"),
                       std::string("ignored ") + what + " " + pv::numberToString(v), 1);
    return false;
}

void ContainerBase::addChildPos(std::shared_ptr<pv::DisplayObject> child, double x, double y) {
    child->setX(x);
    child->setY(y);
    addChild(std::move(child));
}

void ContainerBase::addChildFull(std::shared_ptr<pv::DisplayObject> child) {
    addChildAligned(std::move(child), Alignment::ALIGN_FULL);
}

void ContainerBase::addChildAligned(std::shared_ptr<pv::DisplayObject> child, const std::string& align, bool spacer) {
    addChild(child);
    if (align != Alignment::ALIGN_NONE) {
        // A child added again loses its old entry first, so it is laid out once, at its new place
        // in the order.
        forget(child.get());
        layout_.push_back({child, align});
        // The inner call leaves spacer at false, so the recursion ends after one box.
        if (spacer) addChildAligned(ImageFunctions::createSpriteBox(10, 10, 0, 0, 0), align);
    }
    scheduleLayout();
}

void ContainerBase::scheduleLayout() {
    auto* loop = pv::EventLoop::currentOrNull();
    if (!loop) return;
    // Restarting the timer is what merges a burst: additions at 0, 4 and 8 ms give one pass at
    // about 18 ms.
    if (layoutTimeout_) loop->clearTimeout(layoutTimeout_);
    std::weak_ptr<const void> alive = lifeToken();
    layoutTimeout_ = loop->setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            // Cleared before the pass because this timer has fired; a child added during the pass
            // then schedules a new one without cancelling a spent id.
            layoutTimeout_ = 0;
            alignControls();
        },
        10);
}

void ContainerBase::forget(const pv::DisplayObject* child) {
    auto it = std::find_if(layout_.begin(), layout_.end(),
                           [child](const AlignedChildren& e) { return e.child.lock().get() == child; });
    if (it != layout_.end()) layout_.erase(it);
}

std::shared_ptr<pv::DisplayObject> ContainerBase::removeChild(pv::DisplayObject* child) {
    forget(child);
    return pv::DisplayObjectContainer::removeChild(child);
}

std::shared_ptr<pv::DisplayObject> ContainerBase::removeChildAt(int index) {
    // The child must be looked up before the base class removes it, since afterwards the index
    // means another child or none.
    if (auto c = getChildAt(index)) forget(c.get());
    return pv::DisplayObjectContainer::removeChildAt(index);
}

void ContainerBase::setWidth(double w) {
    if (!acceptableSize(w, "width")) return;
    wid = w;
    alignControls();
}

void ContainerBase::setHeight(double h) {
    if (!acceptableSize(h, "height")) return;
    hei = h;
    alignControls();
}

// The four running edges start at 0 and grow as bars are placed. In a 200 x 100 container, a top
// bar 30 high, a left panel 50 wide and then a full child give that child 150 x 70 at (50, 30).
// Had the full child come first, it would have received 200 x 100 at (0, 0).
void ContainerBase::alignControls() {
    // Entries whose child was freed or now lives elsewhere are dropped.
    std::erase_if(layout_, [this](const AlignedChildren& e) {
        auto c = e.child.lock();
        return !c || c->parent() != this;
    });
    const double W = width(), H = height();
    double left = 0, right = 0, top = 0, bottom = 0;
    // A copy: a child's size set may run code that changes this list.
    const std::vector<AlignedChildren> entries = layout_;
    for (const auto& e : entries) {
        auto c = e.child.lock();
        // Checked again because placing an earlier child may have freed or moved this one since
        // the copy was made.
        if (!c || c->parent() != this) continue;
        const std::string& a = e.align;
        if (a == Alignment::ALIGN_TOP) {
            c->setY(top);
            // The width is set before the height is read, because a child may change height with
            // its width, as wrapped text does.
            c->setWidth(W);
            top += c->height();
        } else if (a == Alignment::ALIGN_BOTTOM) {
            c->setWidth(W);
            c->setY(H - c->height() - bottom);
            bottom += c->height();
        } else if (a == Alignment::ALIGN_LEFT) {
            c->setX(left);
            left += c->width();
        } else if (a == Alignment::ALIGN_RIGHT) {
            c->setX(W - c->width() - right);
            right += c->width();
        } else if (a == Alignment::ALIGN_CENTER) {
            c->setX(W / 2 - c->width() / 2);
            c->setY(H / 2 - c->height() / 2);
        } else if (a == Alignment::ALIGN_HORIZ_CENTER) {
            // Only x is set; y stays the child's own, yet its height is still added to the top
            // edge for later entries.
            c->setX(W / 2 - c->width() / 2);
            top += c->height();
        } else if (a == Alignment::ALIGN_VERT_CENTER) {
            c->setY(H / 2 - c->height() / 2);
            left += c->width();
        } else if (a == Alignment::ALIGN_FULL) {
            // Bars larger than the container leave no room, not a negative one.
            c->setWidth(std::max(0.0, W - (left + right)));
            c->setHeight(std::max(0.0, H - (top + bottom)));
            c->setY(top);
            c->setX(left);
        } else if (a == Alignment::ALIGN_FULL_BORDERS) {
            // The child's own position serves as the margin on both sides: x = 15 in a width of
            // 200 gives 170. Space taken by bars is not subtracted.
            c->setWidth(std::max(0.0, W - 2 * c->x()));
            c->setHeight(std::max(0.0, H - 2 * c->y()));
        } else if (a == Alignment::ALIGN_FULL_BORDER_20) {
            c->setWidth(std::max(0.0, W - (left + right) - 40));
            c->setHeight(std::max(0.0, H - (top + bottom) - 40));
            c->setY(top + 20);
            c->setX(left + 20);
        } else if (a == Alignment::ALIGN_FULL_SCREEN) {
            // Uses the screen size, not the container's; until a positive screen width is known
            // the child keeps its size.
            if (DrawGlobals::screenWidth > 0) {
                c->setWidth(DrawGlobals::screenWidth);
                c->setHeight(DrawGlobals::screenHeight);
            }
        }
    }
}
