/*
 * Implements a tree node's transform, masking, bounds, hit testing and event routing. Setters that
 * affect the picture store their value and then bump change counters up the parent chain, which is
 * how cached bounds learn that they are stale. Geometry queries concatenate matrices from the
 * object to the top of its tree, and shape hit tests take a point in that top space and invert the
 * matrix. A mask is linked both ways, by an owning pointer to it and a raw one back, and setMask
 * and the destructor keep the two in step.
 */
#include "platform/display/DisplayObject.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"

#include <cmath>
#include <unordered_set>

namespace pv {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Keeps the objects of a dispatch alive while listeners run (objects not
// owned by a shared_ptr, like a stage on the stack, are used as they are).
struct Hold {
    std::shared_ptr<const DisplayObject> keep;
    DisplayObject* obj;
};
} // namespace

DisplayObject::DisplayObject() = default;

// The mask may have other owners and outlive this object, so its raw back pointer is cleared.
DisplayObject::~DisplayObject() {
    if (mask_) mask_->maskOwner_ = nullptr;
    if (maskOwner_ && maskOwner_->mask_.get() == this) maskOwner_->mask_.reset();
}

// The three calls nest: this one bumps the own content count, the change count and the ancestors;
// invalidateDrawing leaves out the first; invalidatePlacement reaches the ancestors only.
void DisplayObject::invalidate() {
    ++ownContentCount_;
    invalidateDrawing();
}

void DisplayObject::invalidateDrawing() {
    ++changeCount_;
    invalidatePlacement();
}

void DisplayObject::invalidatePlacement() { bumpAncestors(0); }

void DisplayObject::bumpAncestors(int depth) {
    // A mask's change reaches its masked object's ancestors, not the masked
    // object's own picture (which is kept apart from its mask).
    if (depth > 32) return; // masks masking each other
    // Any mask met on the way up passes the change on, so moving a child inside a mask also marks
    // the ancestors of the object being masked.
    for (DisplayObject* o = this; o; o = o->parent_) {
        if (o != this) ++o->changeCount_;
        if (o->maskOwner_) o->maskOwner_->bumpAncestors(depth + 1);
    }
}

// Rebuilds a to d from scale and rotation alone, so a skew given to setMatrix does not survive; tx
// and ty stay. At 90 degrees and scale 1 the result is a = 0, b = 1, c = -1, d = 0.
void DisplayObject::recomposeMatrix() {
    double r = rotation_ * kPi / 180.0;
    double cs = std::cos(r), sn = std::sin(r);
    // Exact values at the quarter turns keep integer layouts exact.
    if (std::fmod(rotation_, 90.0) == 0) {
        cs = std::round(cs);
        sn = std::round(sn);
    }
    matrix_.a = cs * scaleX_;
    matrix_.b = sn * scaleX_;
    matrix_.c = -sn * scaleY_;
    matrix_.d = cs * scaleY_;
    invalidatePlacement();
}

void DisplayObject::setX(double v) {
    matrix_.tx = v;
    invalidatePlacement();
}
void DisplayObject::setY(double v) {
    matrix_.ty = v;
    invalidatePlacement();
}
void DisplayObject::setScaleX(double v) {
    scaleX_ = v;
    recomposeMatrix();
}
void DisplayObject::setScaleY(double v) {
    scaleY_ = v;
    recomposeMatrix();
}
void DisplayObject::setRotation(double deg) {
    if (std::isfinite(deg)) {
        // fmod leaves a value strictly between -360 and 360, and one step folds it into -180
        // (excluded) to 180: 270 becomes -90, and -180 becomes 180.
        deg = std::fmod(deg, 360.0);
        if (deg > 180) deg -= 360;
        if (deg <= -180) deg += 360;
    }
    rotation_ = deg;
    recomposeMatrix();
}

void DisplayObject::setMatrix(const Matrix& m) {
    matrix_ = m;
    // The scales are the lengths of the transformed axes, which are never negative, so a mirrored
    // matrix is told by its determinant and reported as a negative scaleY. With a = -1, b = 0, c =
    // 0, d = 1 this reads as rotation 180, scaleX 1, scaleY -1.
    scaleX_ = std::hypot(m.a, m.b);
    scaleY_ = std::hypot(m.c, m.d);
    if (m.determinant() < 0) scaleY_ = -scaleY_;
    rotation_ = std::atan2(m.b, m.a) * 180.0 / kPi;
    invalidatePlacement();
}

void DisplayObject::setAlpha(double a) {
    colorTransform_.alphaMultiplier = a;
    invalidatePlacement();
}
void DisplayObject::setColorTransform(const ColorTransform& ct) {
    colorTransform_ = ct;
    invalidatePlacement();
}
void DisplayObject::setVisible(bool v) {
    visible_ = v;
    invalidatePlacement();
}
void DisplayObject::setBlendMode(BlendMode m) {
    blendMode_ = m;
    invalidatePlacement();
}
void DisplayObject::setFilters(std::vector<std::shared_ptr<BitmapFilter>> f) {
    // Counted as a change of own content, unlike alpha, visibility and blend mode, which mark the
    // ancestors only.
    filters_ = std::move(f);
    invalidate();
}
void DisplayObject::setCacheAsBitmap(bool c) {
    cacheAsBitmap_ = c;
    if (!c) cache_.reset();
    invalidate();
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> m) {
    if (m.get() == this) {
        Log::warn("display", "an object cannot mask itself; mask ignored");
        return;
    }
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(m.get()); c && c->contains(this)) {
        Log::warn("display", "an object cannot be masked by its own ancestor; mask ignored");
        return;
    }
    // Covers the indirect loops that the two tests above do not see, such as A masking B while B
    // is about to mask A.
    if (m && ownsThroughTree(*m, this)) {
        // The mask would (through children and masks) own this object: a cycle
        // that would never be freed and never end when drawn.
        Log::warn("display", "mask refused: it would mask itself through other masks");
        return;
    }
    // Whether an object is a mask decides whether its parent draws it: the
    // parents of the old and the new mask change too.
    std::shared_ptr<DisplayObject> old = mask_;
    // `old` keeps the former mask alive through the reassignment, so that its ancestors can still
    // be marked below.
    if (mask_) mask_->maskOwner_ = nullptr;
    if (m) {
        // An object masks one object at a time.
        if (m->maskOwner_ && m->maskOwner_ != this) {
            // The mask changes hands: its previous user is drawn unmasked from now on and must be
            // marked. The parameter `m` holds the mask, so this reset cannot destroy it.
            DisplayObject* previous = m->maskOwner_;
            previous->mask_.reset();
            previous->invalidate();
        }
        m->maskOwner_ = this;
    }
    mask_ = std::move(m);
    // Setting the same mask again skips this, because the next line marks it already.
    if (old && old != mask_) old->invalidatePlacement();
    if (mask_) mask_->invalidatePlacement();
    invalidate();
}

// Searches depth first along the owning links, which are children and masks. The seen set keeps an
// object reachable by two paths from being walked twice and ensures that the search ends. An
// object counts as owning itself.
bool DisplayObject::ownsThroughTree(const DisplayObject& from, const DisplayObject* target) {
    std::vector<const DisplayObject*> stack{&from};
    std::unordered_set<const DisplayObject*> seen;
    while (!stack.empty()) {
        const DisplayObject* o = stack.back();
        stack.pop_back();
        if (o == target) return true;
        if (!seen.insert(o).second) continue;
        if (o->mask_) stack.push_back(o->mask_.get());
        if (auto* c = dynamic_cast<const DisplayObjectContainer*>(o))
            for (auto& ch : c->children()) stack.push_back(ch.get());
    }
    return false;
}

// Only the very top of the parent chain is tested, so a tree whose top is not a Stage gives null.
Stage* DisplayObject::stage() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

DisplayObject* DisplayObject::root() {
    DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = matrix_;
    // Own matrix first, then each parent's going outwards. A child at x = 10 inside a parent at x
    // = 100 with scale 2 has its origin at 120.
    for (const DisplayObject* p = parent_; p; p = p->parent_) m.concat(p->matrix_);
    return m;
}

Matrix DisplayObject::transformTo(const DisplayObject* space) const {
    if (space == this) return {};
    // Straight up the chain when the space is an ancestor (no inversion).
    Matrix m;
    for (const DisplayObject* o = this; o; o = o->parent_) {
        if (o == space) return m;
        m.concat(o->matrix_);
    }
    // A null space never matches in the loop, so m already reaches the top of the tree.
    if (!space) return m;
    // For a space on another branch, go up to the top and back down through the inverse of its
    // matrix. This makes sense only when both objects share the same top.
    return m.concatenated(space->concatenatedMatrix().inverted());
}

// A bare object covers nothing, is hit nowhere and draws nothing until a node kind overrides these
// hooks.
Rectangle DisplayObject::contentBounds(bool) const { return {}; }
bool DisplayObject::hitTestContent(const Point&, double) const { return false; }
void DisplayObject::renderContent(RenderContext&) const {}

Rectangle DisplayObject::localBounds(bool withStrokes) const { return contentBounds(withStrokes); }

Rectangle DisplayObject::getBounds(const DisplayObject* space) const {
    Rectangle local = localBounds(true);
    Matrix m = transformTo(space);
    // An empty object still has a place: its origin in the target space, with size 0.
    if (local.isEmpty()) {
        Point p = m.transformPoint({0, 0});
        return {p.x, p.y, 0, 0};
    }
    return m.transformRect(local);
}

Rectangle DisplayObject::getRect(const DisplayObject* space) const {
    Rectangle local = localBounds(false);
    Matrix m = transformTo(space);
    if (local.isEmpty()) {
        Point p = m.transformPoint({0, 0});
        return {p.x, p.y, 0, 0};
    }
    return m.transformRect(local);
}

double DisplayObject::width() const {
    Rectangle l = localBounds(true);
    return l.isEmpty() ? 0 : matrix_.transformRect(l).width;
}

double DisplayObject::height() const {
    Rectangle l = localBounds(true);
    return l.isEmpty() ? 0 : matrix_.transformRect(l).height;
}

void DisplayObject::setWidth(double w) {
    if (!std::isfinite(w)) return;
    Rectangle l = localBounds(true);
    if (rotation_ == 0 && matrix_.b == 0 && matrix_.c == 0 && l.width > 0) {
        // From the content's own size, so a width of 0 can be undone later.
        setScaleX((scaleX_ < 0 ? -1 : 1) * w / l.width);
        return;
    }
    double cur = width();
    // With rotation or skew the scale changes in proportion to the present width, which is
    // impossible from 0; a NaN width is turned away by the same test.
    if (!(cur > 0)) return;
    setScaleX(scaleX_ * w / cur);
}

void DisplayObject::setHeight(double h) {
    if (!std::isfinite(h)) return;
    Rectangle l = localBounds(true);
    if (rotation_ == 0 && matrix_.b == 0 && matrix_.c == 0 && l.height > 0) {
        setScaleY((scaleY_ < 0 ? -1 : 1) * h / l.height);
        return;
    }
    double cur = height();
    if (!(cur > 0)) return;
    setScaleY(scaleY_ * h / cur);
}

double DisplayObject::mouseX() const {
    Stage* s = stage();
    return s ? globalToLocal(s->pointer()).x : 0;
}

double DisplayObject::mouseY() const {
    Stage* s = stage();
    return s ? globalToLocal(s->pointer()).y : 0;
}

Point DisplayObject::localToGlobal(const Point& p) const { return concatenatedMatrix().transformPoint(p); }
Point DisplayObject::globalToLocal(const Point& p) const {
    Matrix m = concatenatedMatrix();
    // A collapsed matrix, as at scale 0, has no inverse and so no single local point. The NaN pair
    // also reaches mouseX and mouseY.
    if (!m.invert()) return {std::nan(""), std::nan("")};
    return m.transformPoint(p);
}

// Tests the area of this object and its subtree. toTop is handed down so that a child multiplies
// in its own matrix instead of walking up its parents again; maskDepth grows only when a mask is
// entered.
bool DisplayObject::hitTestShapeAt(const Point& top, const Matrix& toTop, int maskDepth) const {
    // Masks of masks (of masks...) end somewhere; cycles of masks end here.
    if (!visible_ || maskDepth > kMaxMaskDepth) return false;
    Matrix inv = toTop;
    if (!inv.invert()) return false;
    Point local = inv.transformPoint(top);
    // The square root of the area scale gives one average figure: scales 2 and 8 have determinant
    // 16, hence 4 device pixels per unit.
    double devicePerLocal = std::sqrt(std::fabs(toTop.determinant()));
    if (mask_) {
        // The mask is placed by its own position in the tree, not by this object's matrix. A
        // hidden mask is hit nowhere, so nothing under it is hit either.
        if (!mask_->hitTestShapeAt(top, mask_->concatenatedMatrix(), maskDepth + 1)) return false;
    }
    if (hitTestContent(local, devicePerLocal)) return true;
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(this)) {
        for (auto it = c->children().rbegin(); it != c->children().rend(); ++it) {
            const DisplayObject& ch = **it;
            // A child that serves as a mask is not drawn, so its area does not count.
            if (ch.isMask()) continue;
            if (ch.hitTestShapeAt(top, ch.matrix_.concatenated(toTop), maskDepth)) return true;
        }
    }
    return false;
}

bool DisplayObject::hitTestPoint(double x, double y, bool shapeFlag) const {
    // Ancestors have to be checked here, because hitTestShapeAt looks at visibility only from its
    // own object downwards.
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->visible_) return false;
    if (!shapeFlag) {
        Rectangle b = getBounds(nullptr);
        // The edges count as inside. A box with both sizes 0 never hits, while a flat one with a
        // single size of 0 still can.
        return x >= b.x && y >= b.y && x <= b.right() && y <= b.bottom() && !(b.width == 0 && b.height == 0);
    }
    return hitTestShapeAt({x, y}, concatenatedMatrix());
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return getBounds(nullptr).intersects(other.getBounds(nullptr));
}

void DisplayObject::route(Event& e) {
    // Frame events are broadcast to each listening object: no capture, no bubbling.
    if (e.type() == Event::ENTER_FRAME) {
        EventDispatcher::route(e);
        return;
    }
    std::vector<Hold> chain; // parent first, up to the top
    // The path is fixed and held by strong references before any listener runs, so a listener that
    // removes or releases an ancestor does not disturb the walk.
    for (DisplayObjectContainer* p = parent_; p; p = p->parent_) chain.push_back({p->weak_from_this().lock(), p});
    // Holds the target as well, since the loops below use `this` after listeners have returned.
    auto me = weak_from_this().lock();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        e.setRouting(this, it->obj, Event::Phase::Capturing);
        it->obj->invokeListeners(e, true);
        if (e.propagationStopped()) return;
    }
    e.setRouting(this, this, Event::Phase::AtTarget);
    invokeListeners(e, false);
    if (e.propagationStopped() || !e.bubbles()) return;
    for (auto& h : chain) {
        e.setRouting(this, h.obj, Event::Phase::Bubbling);
        h.obj->invokeListeners(e, false);
        if (e.propagationStopped()) return;
    }
}

// Keeps the frame hook connected just while an ENTER_FRAME listener exists. Adding a second
// listener finds the hook connected and registers no second callback, which would dispatch the
// event twice per frame.
void DisplayObject::listenersChanged(const std::string& type) {
    if (type != Event::ENTER_FRAME) return;
    bool want = hasEventListener(Event::ENTER_FRAME);
    if (want && !enterFrameHook_.connected()) {
        EventLoop* loop = EventLoop::currentOrNull();
        if (!loop) {
            Log::warn("display", "ENTER_FRAME listener added without an event loop; it will not run");
            return;
        }
        // The callback holds a bare `this` and does not keep the object alive; enterFrameHook_ is
        // the handle that ends it.
        enterFrameHook_ = loop->addFrameCallback([this] {
            Event ev(Event::ENTER_FRAME);
            dispatchEvent(ev);
        });
    } else if (!want) {
        enterFrameHook_.disconnect();
    }
}

void DisplayObject::notifyStage(bool added) {
    // A listener may drop the last outside reference, yet the members are still needed after the
    // dispatch.
    auto keep = weak_from_this().lock();
    if (added) {
        addedToStage();
        Event ev(Event::ADDED_TO_STAGE);
        dispatchEvent(ev);
    } else {
        Event ev(Event::REMOVED_FROM_STAGE);
        dispatchEvent(ev);
    }
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(this)) {
        // Works on a copy because listeners may change the child list during the loop; the parent
        // test skips children that have left meanwhile.
        auto kids = c->children_;
        for (auto& k : kids)
            if (k->parent_ == c) k->notifyStage(added);
    }
    // Runs last on leaving, after the event and after the whole subtree has been told.
    if (!added) removedFromStage();
}

} // namespace pv
