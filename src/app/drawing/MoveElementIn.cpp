/*
 * Slides an element along an eased path to the place it had when moveIn() was called, with a hand
 * picture following it. moveIn() chooses hand, curves and start point and moves the element there;
 * each tick() places element and hand for step k_ and then counts up. The last tick() calls
 * cancel() and then dispatches ALL_DONE, and an interrupted run also leaves the element at final_.
 * Outside render mode frame() drives tick() from the clock. The element is a bare pointer and must
 * outlive the run.
 */
#include "app/drawing/MoveElementIn.h"

#include "app/DrawGlobals.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/Hand.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/FrameClip.h"
#include "platform/display/Sprite.h"
#include "platform/tween/Ease.h"

#include <cmath>

namespace {

LogSource source() { return LogSource::ofClass("drawing::MoveElementIn"); }

double now() { return pv::EventLoop::current().getTimer(); }

// Halves round up.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

} // namespace

MovinEquationXY::MovinEquationXY() : x(&pv::Ease::quintOut), y(&pv::Ease::quintOut), flow(&pv::Ease::quintOut) {}

// Two stages: flow turns time into progress, then x and y turn that progress into a share of the
// way on each axis. Equal curves give a straight path, unequal ones bend it.
void MovinEquationXY::choose(int arc, int /*direction*/, int flowIndex) {
    static constexpr Curve flows[] = {&pv::Ease::quintOut, &pv::Ease::backOut, &pv::Ease::bounceOut};
    if (flowIndex < 0 || flowIndex > 2) flowIndex = 0;
    if (arc < 0 || arc > 2) arc = ArcEnum::STRAIGHT;
    flow = flows[flowIndex];
    if (arc == ArcEnum::STRAIGHT) {
        x = y = &pv::Ease::linear;
    } else if (arc == ArcEnum::DOWN) {
        x = &pv::Ease::sineOut;
        y = &pv::Ease::circOut;
    } else {
        // The mirror of the downward bend.
        x = &pv::Ease::circOut;
        y = &pv::Ease::sineOut;
    }
}

// Takes the shared flat hand off its layer. The element is not touched here, unlike in cancel().
MoveElementIn::~MoveElementIn() {
    frame_.disconnect();
    if (clip_ && clipIsFlat_)
        if (auto* holder = clip_->parent()) holder->removeChild(clip_.get());
}

// Built once and handed to every caller, so its parent, scale and rotation are shared state that
// moveIn() sets anew.
std::shared_ptr<pv::Sprite> MoveElementIn::flatHand() {
    static std::shared_ptr<pv::Sprite> made;
    if (made) return made;
    // A flat open hand seen from above, palm toward the viewer, fingertips up;
    // its origin lies in the palm where the carried element's centre sits.
    auto hand = pv::Sprite::create();
    auto& g = hand->graphics();
    g.lineStyle(3, 0x6B4A3A);
    g.beginFill(0xF2C9A8);
    g.drawRoundRect(-40, -20, 80, 90, 30, 30);
    g.endFill();
    // Fingers start at x = -38, -18, 2 and 22, each 16 wide with gaps of 4, and reach down to y =
    // -13, overlapping the palm that begins at -20.
    for (int i = 0; i < 4; ++i) {
        g.beginFill(0xF2C9A8);
        g.drawRoundRect(-38 + i * 20, -75, 16, 62, 16, 16);
        g.endFill();
    }
    g.beginFill(0xF2C9A8);
    g.drawRoundRect(36, -5, 40, 16, 16, 16);
    g.endFill();
    hand->setMouseEnabled(false);
    made = hand;
    return hand;
}

// Half the element's size is added because the point stands for its centre: with w = 100 and s =
// 1, WEST gives x = -50, so the right edge just touches the screen. EAST lies half a screen out
// whatever the width: x = 1500 for W = 1000.
pv::Point MoveElementIn::startPoint(int compass, int W, int H, double w, double h, double s) {
    const double quarterY = (H - roundHalfUp(H / 2.0)) / 2;
    switch (compass) {
    case Compass::NORTH_WEST: return {-(w / 2) * s, -(h / 2) * s};
    case Compass::NORTH: return {W * s / 2, -(h / 2) * s};
    case Compass::NORTH_EAST: return {(W + w / 2) * s, -(h / 2) * s};
    case Compass::EAST: return {(W + roundHalfUp(W / 2.0)) * s, quarterY};
    case Compass::SOUTH: return {W * s / 2, (H + h / 2) * s};
    case Compass::SOUTH_WEST: return {-(w / 2) * s, (H + h / 2) * s};
    case Compass::WEST: return {-(w / 2) * s, quarterY};
    case Compass::SOUTH_EAST:
    default: return {(W + w / 2) * s, (H + h / 2) * s};
    }
}

double MoveElementIn::carrierRotation(int compass) {
    // Indexed by the Compass constants, so the order must match theirs. The angles turn upright
    // fingertips toward the direction of travel: 180 from NORTH points down, -90 from EAST points
    // left.
    static constexpr double r[] = {169, 180, 191, -90, -11, 0, 11, 90};
    if (compass < 0 || compass > 7) compass = Compass::SOUTH_EAST;
    return r[compass];
}

void MoveElementIn::moveIn(DrawImage* element, double drawTime, double frameRate, bool renderMode, bool showHand,
                           double handScale, pv::DisplayObjectContainer* handLayer, std::shared_ptr<Hand> hand,
                           pv::DisplayObjectContainer* canvasParent) {
    // Has to come first: if the same element is still sliding, this puts it back in place before
    // its position is read as the new final_.
    cancel();
    if (!element || !element->properties) return;
    auto& p = *element->properties;
    int compass = p.movinCompass;
    if (compass < 0 || compass > 7) {
        SupportLog::report(source(), "moveIn: direction " + std::to_string(compass) + " out of range, default used", 2);
        compass = Compass::SOUTH_EAST;
    }
    hand_ = std::move(hand);
    clip_.reset();
    clipIsFlat_ = false;
    auto record = hand_ ? hand_->customHand : nullptr;
    // A custom record lends its own clip. If it has no picture, clip_ stays null and the element
    // slides without a hand.
    if (!record || record->builtInHand()) {
        clip_ = flatHand();
        clipIsFlat_ = true;
    } else if (record->handAsset) {
        clip_ = record->handAsset;
    }
    if (!std::isfinite(handScale)) handScale = 1;
    if (clip_) {
        if (handLayer && clip_->parent() != handLayer) {
            if (auto* holder = clip_->parent()) holder->removeChild(clip_.get());
            handLayer->addChild(clip_);
        }
        clip_->setScaleX(std::abs(handScale));
        clip_->setScaleY(std::abs(handScale));
        // Hidden until the first tick() has placed it; otherwise it would show at its previous
        // position.
        clip_->setVisible(false);
        clip_->setRotation(p.movinAllowRotate ? carrierRotation(compass) : 0);
    }
    eq_.choose(p.movinArc, compass, p.movinFlow);
    element_ = element;
    canvasParent_ = canvasParent;
    final_ = {element->x(), element->y()};
    auto b = element->getBounds(element->parent() ? element->parent() : element);
    double s = std::abs(handScale) * DrawGlobals::getScaleUp();
    pv::Point screen = startPoint(compass, DrawGlobals::actualScreenWidth(), DrawGlobals::actualScreenHeight(),
                                  b.width, b.height, s);
    // The conversion depends on where the element stands, so it must be done before the element is
    // moved to the start.
    pv::Point local = element->globalToLocal(screen);
    start_ = {final_.x + local.x, final_.y + local.y};
    // Without a usable start point the element waits at its final place while the steps run.
    if (!std::isfinite(start_.x) || !std::isfinite(start_.y)) start_ = final_;
    element->setX(start_.x);
    element->setY(start_.y);
    // With no usable time N is 0, and the first tick() places the element at the end and finishes.
    T_ = std::isfinite(drawTime) && drawTime > 0 ? drawTime : 0;
    f_ = frameRate > 0 && std::isfinite(frameRate) ? frameRate : 25;
    render_ = renderMode;
    showHand_ = showHand;
    k_ = 0;
    if (!render_) {
        startedAt_ = lastFrame_ = now();
        pausedFor_ = 0;
        frame_ = pv::EventLoop::current().addFrameCallback([this] { frame(); });
        // A short slide can finish in this call, so listeners for ALL_DONE must be attached before
        // moveIn().
        frame();
    }
}

// Paused time is summed frame by frame and subtracted, so the slide goes on from the step it had
// reached.
void MoveElementIn::frame() {
    double t = now();
    if (DrawGlobals::isCanvasPaused) {
        pausedFor_ += t - lastFrame_;
        lastFrame_ = t;
        return;
    }
    lastFrame_ = t;
    // Every step due on the clock, the first at once.
    int due = int(std::floor((t - startedAt_ - pausedFor_) * f_ / 1000)) + 1;
    while (element_ && k_ < due) tick(f_);
}

// p is scaled to p * N because the curves expect a time that runs up to their last argument. On a
// straight path from x = -50 to 250, p = 0.5 gives -50 + 0.5 * 300 = 100. With backOut p can
// exceed 1.
void MoveElementIn::place(double p) {
    double N = f_ * T_ / 1000;
    double fx = N > 0 ? eq_.x(p * N, 0, 1, N) : 1;
    double fy = N > 0 ? eq_.y(p * N, 0, 1, N) : 1;
    element_->setX(start_.x + fx * (final_.x - start_.x));
    element_->setY(start_.y + fy * (final_.y - start_.y));
}

// Draws step k_ before counting it. For 1000 ms at 25 a second N is 25: the ticks draw steps 0 to
// 24, and the 25th then lets cancel() set the exact final place.
void MoveElementIn::tick(double frameRate) {
    if (!element_) return;
    if (frameRate > 0 && std::isfinite(frameRate)) f_ = frameRate;
    if (DrawGlobals::isCanvasPaused) return;
    element_->showOriginal();
    double N = f_ * T_ / 1000;
    double p = N > 0 ? eq_.flow(k_, 0, 1, N) : 1;
    place(p);
    if (clip_) {
        clip_->setVisible(showHand_);
        // Read after place(), so the hand sits on the element's new origin and not a step behind.
        pv::Point origin = element_->localToGlobal({0, 0});
        pv::Point base = canvasParent_ ? canvasParent_->localToGlobal({0, 0}) : pv::Point{0, 0};
        double down = DrawGlobals::getScaleDown();
        clip_->setX((origin.x - base.x) * down);
        clip_->setY((origin.y - base.y) * down);
    }
    ++k_;
    if (k_ >= N) {
        if (clip_) clip_->setVisible(false);
        // Clears element_ and k_ before the event, so a listener finds running() false and may
        // start the next move-in.
        cancel();
        dispatchEvent(pv::Event(ALL_DONE));
    }
}

void MoveElementIn::cancel() {
    frame_.disconnect();
    if (clip_) {
        clip_->setVisible(false);
        if (clipIsFlat_) {
            if (auto* holder = clip_->parent()) holder->removeChild(clip_.get());
        } else {
            // Hand::setHand() shows this same clip as the drawing hand, so the carrier's scale and
            // angle must not stay on it.
            clip_->setScaleX(1);
            clip_->setScaleY(1);
            clip_->setRotation(0);
        }
    }
    if (element_) {
        element_->setX(final_.x);
        element_->setY(final_.y);
    }
    element_ = nullptr;
    k_ = 0;
}
