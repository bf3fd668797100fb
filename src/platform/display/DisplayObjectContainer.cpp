/*
 * Keeps an ordered list of children, back to front, and answers bounds and pointer queries for the
 * tree below it. Children enter through insertAt and leave through detachAt, which keep the list,
 * the raw parent pointers and the change counts in step and dispatch the events; reordering
 * touches only the list and marks the container changed. Listeners run in the middle of adding and
 * removing, so the code checks again where the child is before it goes on.
 */
#include "platform/display/DisplayObjectContainer.h"

#include "platform/core/Log.h"
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace pv {

// Children may have other owners and outlive the container, so their raw parent pointers are
// cleared. No removal events are sent here.
DisplayObjectContainer::~DisplayObjectContainer() {
    for (auto& c : children_) c->parent_ = nullptr;
}

bool DisplayObjectContainer::contains(const DisplayObject* o) const {
    for (; o; o = o->parent_)
        if (o == this) return true;
    return false;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::addChild(std::shared_ptr<DisplayObject> child) {
    int n = numChildren();
    // A child that is already here first gives up its slot, so the last index is one lower:
    // re-adding one of 3 children puts it at index 2.
    if (child && child->parent_ == this) --n;
    return addChildAt(std::move(child), n);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) throw std::invalid_argument("addChild: null child");
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(child.get()); c && c->contains(this))
        throw std::invalid_argument("addChild: an object cannot be added to itself or to its descendant");
    // contains() follows parent links only. This search also follows masks, through which a loop
    // of owning pointers could form and never be freed.
    if (ownsThroughTree(*child, this))
        throw std::invalid_argument("addChild: the child masks (through its tree) this container's own tree");
    // A child already here is just reordered, without events, and the index must name an existing
    // slot; a real insertion may also use numChildren() to append.
    if (child->parent_ == this) {
        if (index < 0 || index >= numChildren()) throw std::out_of_range("addChildAt: index out of range");
        setChildIndex(child.get(), index);
        return child;
    }
    // Checked before the child leaves its old parent, so a bad index changes nothing.
    if (index < 0 || index > numChildren()) throw std::out_of_range("addChildAt: index out of range");
    if (child->parent_) child->parent_->removeChild(child.get());
    // Listeners told of the removal may have shrunk this list in the meantime.
    index = std::min(index, numChildren());
    insertAt(child, index);
    return child;
}

void DisplayObjectContainer::insertAt(std::shared_ptr<DisplayObject> child, int index) {
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    invalidate();
    Event added(Event::ADDED, true);
    child->dispatchEvent(added);
    // A listener may have moved the child elsewhere, in which case this container has no stage
    // news for it.
    if (child->parent_ == this && onStage()) child->notifyStage(true);
}

// Sends the events while the child is still linked, so that they can bubble through this container
// and stage() still answers, and erases it afterwards.
std::shared_ptr<DisplayObject> DisplayObjectContainer::detachAt(int index) {
    auto child = children_[index];
    Event removed(Event::REMOVED, true);
    child->dispatchEvent(removed);
    if (child->parent_ == this && onStage()) child->notifyStage(false);
    // Listeners may have moved things around: find the child again (where it was, as a rule).
    auto it = index < numChildren() && children_[index] == child ? children_.begin() + index
                                                                 : std::find(children_.begin(), children_.end(), child);
    // When a listener has already taken the child out, parent_ may name its new parent and must be
    // left alone.
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        invalidate();
    }
    return child;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    if (i < 0) return nullptr;
    return detachAt(i);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) throw std::out_of_range("removeChildAt: index out of range");
    return detachAt(index);
}

// Both ends are inclusive, and an end that is negative or too large means the last child. Going
// backwards keeps the lower indexes valid as children leave.
void DisplayObjectContainer::removeChildren(int begin, int end) {
    if (end < 0 || end >= numChildren()) end = numChildren() - 1;
    if (begin < 0) begin = 0;
    // The index is tested again before each removal because listeners may have removed further
    // children.
    for (int i = end; i >= begin; --i)
        if (i < numChildren()) detachAt(i);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index) {
    int cur = getChildIndex(child);
    if (cur < 0) throw std::invalid_argument("setChildIndex: not a child");
    if (index < 0 || index >= numChildren()) throw std::out_of_range("setChildIndex: index out of range");
    auto c = children_[cur];
    // The index counts after the child has been taken out: moving the first of A, B, C to index 2
    // gives B, C, A.
    children_.erase(children_.begin() + cur);
    children_.insert(children_.begin() + index, c);
    invalidate();
}

void DisplayObjectContainer::setChildOrder(const std::vector<std::shared_ptr<DisplayObject>>& order) {
    if (order.size() != children_.size()) throw std::invalid_argument("setChildOrder: not the children");
    std::unordered_set<const DisplayObject*> seen;
    seen.reserve(order.size());
    // Equal size, the right parent and no repeats together show that the list is a permutation of
    // the children, so it can be taken over without touching parent pointers or sending events.
    for (const auto& c : order)
        if (!c || c->parent_ != this || !seen.insert(c.get()).second)
            throw std::invalid_argument("setChildOrder: not the children");
    children_ = order;
    invalidate();
}

void DisplayObjectContainer::swapChildren(DisplayObject* a, DisplayObject* b) {
    int i = getChildIndex(a), j = getChildIndex(b);
    if (i < 0 || j < 0) throw std::invalid_argument("swapChildren: not a child");
    swapChildrenAt(i, j);
}

void DisplayObjectContainer::swapChildrenAt(int i, int j) {
    if (i < 0 || j < 0 || i >= numChildren() || j >= numChildren())
        throw std::out_of_range("swapChildrenAt: index out of range");
    std::swap(children_[i], children_[j]);
    invalidate();
}

Rectangle DisplayObjectContainer::localBounds(bool withStrokes) const {
    // Anything the bounds depend on (own drawing, a child added, moved,
    // shown, changed or made a mask) bumps the change count.
    BoundsMemo& memo = boundsMemo_[withStrokes ? 1 : 0];
    if (memo.valid && memo.stamp == changeCount()) return memo.bounds;
    Rectangle r = contentBounds(withStrokes);
    // Hidden children and masks are not filtered out, so they widen the bounds too.
    for (auto& c : children_) {
        Rectangle cb = c->localBounds(withStrokes);
        if (cb.isEmpty()) continue;
        r = r.unionWith(c->matrix().transformRect(cb));
    }
    memo = {true, changeCount(), r};
    return r;
}

// Adds a container before its descendants and back children before front ones, so the topmost
// object comes last. Each object is judged by its own drawing; a container that is not hit itself
// still has its children searched.
void DisplayObjectContainer::collectUnder(const Point& top, std::vector<std::shared_ptr<DisplayObject>>& out) const {
    for (auto& c : children_) {
        if (!c->visible() || c->isMask()) continue;
        // A point outside the mask rules out the child with its whole subtree.
        if (c->mask() && !c->mask()->hitTestShapeAt(top, c->mask()->concatenatedMatrix())) continue;
        Matrix m = c->concatenatedMatrix();
        Matrix inv = m;
        // A collapsed matrix leaves the subtree no area to hit.
        if (!inv.invert()) continue;
        if (c->hitTestContent(inv.transformPoint(top), std::sqrt(std::fabs(m.determinant())))) out.push_back(c);
        if (auto* cc = dynamic_cast<const DisplayObjectContainer*>(c.get())) cc->collectUnder(top, out);
    }
}

std::vector<std::shared_ptr<DisplayObject>> DisplayObjectContainer::getObjectsUnderPoint(const Point& top) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    collectUnder(top, out);
    return out;
}

// The result has three forms: a target; a hit without a target, which the container one level up
// may claim for itself; or neither.
DisplayObjectContainer::PointerHit DisplayObjectContainer::pointerHit(const Point& top) {
    // Front to back. A hit on a plain shape or bitmap belongs to its parent;
    // an object that is hit but not mouse-enabled lets the pointer through
    // to what lies below.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        DisplayObject* c = it->get();
        if (!c->visible() || c->isMask()) continue;
        if (c->mask() && !c->mask()->hitTestShapeAt(top, c->mask()->concatenatedMatrix())) continue;
        Matrix m = c->concatenatedMatrix();
        auto* cc = dynamic_cast<DisplayObjectContainer*>(c);
        if (!cc) {
            if (!c->hitTestShapeAt(top, m)) continue;
            // Ends the search, because this shape covers whatever lies behind it in the same
            // container.
            if (!c->isInteractive()) return {true, nullptr};
            if (c->mouseEnabled()) return {true, c};
            continue;
        }
        // With mouseChildren off the subtree acts as one shape: a hit anywhere in it targets the
        // container itself.
        if (!cc->mouseChildren()) {
            if (cc->mouseEnabled() && cc->hitTestShapeAt(top, m)) return {true, cc};
            continue;
        }
        PointerHit h = cc->pointerHit(top);
        if (h.target) return h;
        if (!cc->mouseEnabled()) continue;
        // No child was struck, so the container's own drawing, which lies beneath them, gets its
        // turn.
        if (!h.hit) {
            Matrix inv = m;
            if (!inv.invert()) continue;
            h.hit = cc->hitTestContent(inv.transformPoint(top), std::sqrt(std::fabs(m.determinant())));
        }
        if (h.hit) return {true, cc};
    }
    return {};
}

// Starts the search at this container. pointerHit looks at the children only, so the container's
// own visibility, drawing and mouse flag are handled here; null means that nothing takes the
// pointer.
DisplayObject* DisplayObjectContainer::pointerTarget(const Point& top) {
    if (!visible()) return nullptr;
    PointerHit h = pointerHit(top);
    if (h.target) return h.target;
    if (!h.hit) {
        Matrix m = concatenatedMatrix();
        Matrix inv = m;
        if (inv.invert()) h.hit = hitTestContent(inv.transformPoint(top), std::sqrt(std::fabs(m.determinant())));
    }
    return h.hit && mouseEnabled() ? this : nullptr;
}

} // namespace pv
