/*
 * Draws a rectangular frame with handles and turns a drag on one of them into a new width, height
 * or rotation. pressHandle() notes the handle and connects gestureFrame(), which reads the pointer
 * each frame, has showShape() redraw the frame and reports the change. When
 * DrawGlobals::mouseButtonDown goes false, endGesture() disconnects it and sends the finished
 * event. The centre stays at the origin, so dragging one side moves the opposite one as well. ron
 * sits outside the container and does not turn with it.
 */
#include "app/drawing/DrawingVisualShape.h"

#include "app/DrawGlobals.h"
#include "platform/core/EventLoop.h"

#include <cmath>
#include <numbers>

namespace {

// Handle pictures are drawn around their own origin, so moving or scaling a handle keeps it
// centred on its corner or side.
constexpr double kHalf = DrawingVisualShape::kHandleSize / 2;

// Corner handle: a white square with a dark rim.
std::shared_ptr<pv::Sprite> cornerHandle() {
    auto s = pv::Sprite::create();
    auto& g = s->graphics();
    g.lineStyle(1.5, 0x333333);
    g.beginFill(0xFFFFFF);
    g.drawRect(-kHalf * 0.7, -kHalf * 0.7, kHalf * 1.4, kHalf * 1.4);
    g.endFill();
    return s;
}

// Side handle: a round knob with an arrow pointing right (turned per side).
std::shared_ptr<pv::Sprite> sideHandle() {
    auto s = pv::Sprite::create();
    auto& g = s->graphics();
    g.lineStyle(1.5, 0x333333);
    g.beginFill(0xFFFFFF);
    g.drawCircle(0, 0, kHalf * 0.8);
    g.endFill();
    g.beginFill(0x333333);
    g.moveTo(-kHalf * 0.4, -kHalf * 0.4);
    g.lineTo(kHalf * 0.5, 0);
    g.lineTo(-kHalf * 0.4, kHalf * 0.4);
    g.endFill();
    return s;
}

// Rotate handle: a ring with an arrow head on it.
std::shared_ptr<pv::Sprite> rotateHandle() {
    auto s = pv::Sprite::create();
    auto& g = s->graphics();
    g.beginFill(0xFFFFFF, 0.01); // a touch area filling the ring
    g.drawCircle(0, 0, kHalf);
    g.endFill();
    g.lineStyle(2, 0x333333);
    g.drawCircle(0, 0, kHalf * 0.7);
    g.lineStyle();
    g.beginFill(0x333333);
    g.moveTo(kHalf * 0.7 - 4, -2);
    g.lineTo(kHalf * 0.7 + 4, -2);
    g.lineTo(kHalf * 0.7, 4);
    g.endFill();
    return s;
}

struct HandleSpec {
    const char* name;
    bool side;
    double turn;
};
constexpr HandleSpec kHandles[] = {
    {"tln", false, 0}, {"trn", false, 0}, {"brn", false, 0}, {"bln", false, 0},
    {"tn", true, -90}, {"rn", true, 0},   {"ln", true, 180}, {"bn", true, 90},
};

} // namespace

DrawingVisualShape::DrawingVisualShape(uint32_t lineColour, double lineWidth, bool sideHandles, double handleScale)
    : container(pv::Sprite::create()), ron(pv::Sprite::create()), lineColour_(lineColour), lineWidth_(lineWidth),
      handleScale_(handleScale) {
    setBlendMode(pv::BlendMode::Difference);
    addChild(container);
    for (const HandleSpec& h : kHandles) {
        auto holder = pv::Sprite::create();
        holder->setName(h.name);
        auto picture = h.side ? sideHandle() : cornerHandle();
        picture->setRotation(h.turn);
        holder->addChild(picture);
        holder->setVisible(!h.side || sideHandles);
        const std::string name = h.name;
        auto press = holder->addEventListener("mouseDown", [this, name](pv::Event&) { pressHandle(name); });
        press.detach(); // the handle is ours and dies with the frame
        container->addChild(holder);
    }
    ron->setName("ron");
    ron->addChild(rotateHandle());
    auto press = ron->addEventListener("mouseDown", [this](pv::Event&) { pressHandle("ron"); });
    press.detach();
    addChild(ron);
    setZoom(1);
}

std::shared_ptr<pv::Sprite> DrawingVisualShape::handle(const std::string& name) const {
    if (name == "ron") return ron;
    return std::static_pointer_cast<pv::Sprite>(container->getChildByName(name));
}

void DrawingVisualShape::setShown(bool v) {
    setVisible(v);
    if (ownerFlag_) *ownerFlag_ = v;
}

void DrawingVisualShape::removedFromStage() {
    setVisible(false); // leaves the owner's flag alone
}

void DrawingVisualShape::setZoom(double z) {
    // The inverse cancels the zoom, so handles keep their size on screen: zoom 2 with a handle
    // scale of 1 gives 0.5. A zoom that is not finite, or not above 0, counts as 1.
    const double s = (z > 0 && std::isfinite(z) ? 1 / z : 1) * handleScale_;
    for (const HandleSpec& h : kHandles) {
        auto handleSprite = handle(h.name);
        handleSprite->setScaleX(s);
        handleSprite->setScaleY(s);
    }
    ron->setScaleX(s);
    ron->setScaleY(s);
}

void DrawingVisualShape::showShape(double w, double h, double r) {
    wid_ = w;
    hei_ = h;
    rot_ = r;
    // Positions are those of the unturned shape: 200 by 100 puts tln at (-100, -50). The rotation
    // set on the container at the end turns outline and handles together.
    const double left = -w / 2, right = w / 2, top = -h / 2, bottom = h / 2;
    auto place = [this](const char* name, double x, double y) {
        auto s = handle(name);
        s->setX(x);
        s->setY(y);
    };
    place("tln", left, top);
    place("trn", right, top);
    place("brn", right, bottom);
    place("bln", left, bottom);
    place("tn", 0, top);
    place("bn", 0, bottom);
    place("ln", left, 0);
    place("rn", right, 0);
    ron->setX(0);
    ron->setY(0);
    auto& g = container->graphics();
    g.clear();
    g.lineStyle(lineWidth_, lineColour_, 1, false, pv::LineScaleMode::None);
    g.drawRect(left, top, w, h);
    container->setRotation(r);
}

void DrawingVisualShape::pressHandle(const std::string& name) {
    // gestureFrame() polls this flag, so it must be true before the first frame or the gesture
    // would end at once.
    DrawGlobals::mouseButtonDown = true;
    movedOnce_ = false;
    lastPointer_ = pv::Point(mouseX(), mouseY());
    dragged_ = name;
    if (auto* loop = pv::EventLoop::currentOrNull()) frame_ = loop->addFrameCallback([this] { gestureFrame(); });
}

void DrawingVisualShape::gestureFrame() {
    if (dragged_.empty()) return;
    if (!DrawGlobals::mouseButtonDown) {
        endGesture();
        return;
    }
    // A side at or below the minimum brings back the last proportions seen while both sides were
    // above it. ratio_ is the longer side over the shorter, so a frame last seen at 2 to 1 gets
    // kMinimumSide as height and twice that as width.
    if (wid_ <= kMinimumSide || hei_ <= kMinimumSide) {
        if (wide_) {
            hei_ = kMinimumSide;
            wid_ = kMinimumSide * ratio_;
        } else {
            wid_ = kMinimumSide;
            hei_ = kMinimumSide * ratio_;
        }
    }
    if (wid_ > kMinimumSide && hei_ > kMinimumSide) {
        if (hei_ > wid_) {
            wide_ = false;
            ratio_ = hei_ / wid_;
        } else if (wid_ > hei_) {
            wide_ = true;
            ratio_ = wid_ / hei_;
        } else {
            ratio_ = 1;
        }
    }
    // p is measured in this sprite's axes and q in the turned container's, so q gives distances
    // along the frame's own sides and p the angle for ron.
    const pv::Point p(mouseX(), mouseY());
    const pv::Point q(container->mouseX(), container->mouseY());
    auto dragged = handle(dragged_);
    if (dragged_ == "ron") {
        dragged->setX(p.x);
        dragged->setY(p.y);
    } else if (dragged) {
        dragged->setX(q.x);
        dragged->setY(q.y);
    }
    if (dragged_ == "tn" || dragged_ == "bn") {
        // Doubled because the opposite side mirrors the dragged one: a pointer 60 above the centre
        // makes the height 120.
        showShape(wid_, 2 * std::abs(q.y), rot_);
    } else if (dragged_ == "ln" || dragged_ == "rn") {
        showShape(2 * std::abs(q.x), hei_, rot_);
    } else if (dragged_ == "ron") {
        // The press starts near the centre, where a tiny move swings the angle widely, so turning
        // waits until the pointer has changed in both x and y between two frames. A pointer
        // straight below the centre gives 90 degrees.
        if (movedOnce_) showShape(wid_, hei_, std::atan2(p.y, p.x) * 180 / std::numbers::pi);
    } else {
        const double W = 2 * std::abs(q.x), H = 2 * std::abs(q.y);
        if (W != 0 || H != 0) {
            const double a = wid_ / hei_;
            // The side that changed less gives the change; the width follows the aspect.
            const double d = std::abs(W - wid_) > std::abs(H - hei_) ? H - hei_ : W - wid_;
            // For 200 by 100 with the pointer at (110, 70), W is 220 and H is 140, changes of 20
            // and 40. The smaller one makes the frame 240 by 120, so the aspect of 2 holds.
            showShape(wid_ + d * a, hei_ + d, rot_);
        }
    }
    if (p.x != lastPointer_.x && p.y != lastPointer_.y) movedOnce_ = true;
    lastPointer_ = p;
    dispatchEvent(pv::Event(EVENT_SIZE_CHANGED));
}

void DrawingVisualShape::endGesture() {
    frame_.disconnect();
    dragged_.clear();
    // Puts the dragged handle back in its place on the frame, since it was last set to the
    // pointer's position.
    showShape(wid_, hei_, rot_);
    dispatchEvent(pv::Event(EVENT_SIZE_CHANGED_FINISHED));
}
