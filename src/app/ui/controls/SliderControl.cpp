/*
 * Converts between a value and the knob's x on the line, in both directions. A write goes from
 * value to knob: setValue stores position_ and placeKnob moves the knob. A drag goes from knob to
 * value: followPointer moves the knob with the pointer, while tick samples its x on a timer and
 * dispatches only when the value differs. stopDrag ends every drag and takes a last sample. Both
 * directions measure the room with travel, so they must keep using the same formula.
 */
#include "app/ui/controls/SliderControl.h"

#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.controls::SliderControl"); }
} // namespace

SliderControl::SliderControl(double minimum, double maximum, double initialValue, double controlWidth,
                             std::shared_ptr<pv::DisplayObject> endPicture)
    : minValue(minimum), maxValue(maximum), controlWidth_(std::isfinite(controlWidth) ? std::max(0.0, controlWidth) : 0),
      endPicture_(std::move(endPicture)) {
    start_ = AssetSliderStart.create();
    line_ = AssetSliderLine.create();
    end_ = AssetSliderEnd.create();
    knob_ = AssetSliderNob.create();
    addChild(start_);
    addChild(line_);
    addChild(end_);
    if (endPicture_) addChild(endPicture_);
    addChild(knob_);
    // A non-finite initial value falls back to the minimum, or to 0 if that is not finite either.
    position_ = std::isfinite(initialValue) ? initialValue : (std::isfinite(minimum) ? minimum : 0);
    layout();

    listeners_ += knob_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        auto& m = static_cast<pv::MouseEvent&>(e);
        // Passes the pointer's distance from the knob's x, so the knob does not jump when grabbed:
        // knob at 40 and pointer at 46 give 6, which followPointer subtracts again.
        startDrag(globalToLocal({m.stageX, m.stageY}).x - knob_->x());
    });
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event&) { stopDrag(); });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { stopDrag(); });
}

SliderControl::~SliderControl() {
    // Clears the timer directly, because stopDrag could dispatch an event from a half-destroyed
    // object.
    if (timer_) pv::EventLoop::current().clearInterval(timer_);
}

void SliderControl::layout() {
    start_->setX(0);
    line_->setX(0);
    end_->setX(controlWidth_);
    const double capWidth = end_->width();
    // With a cap 10 wide and a control width of 200, the cap sits at 200 and the line is 190 long.
    // A picture 20 wide moves the cap to 178, shortens the line to 170 and goes to 178 + 10 + 2 =
    // 190, so the right edge stays at 210.
    lineWidth_ = end_->x() - capWidth;
    if (endPicture_) {
        const double pw = endPicture_->width();
        end_->setX(end_->x() - (pw + 2));
        lineWidth_ -= pw;
        endPicture_->setX(end_->x() + capWidth + 2);
    }
    lineWidth_ = std::max(0.0, lineWidth_);
    line_->setWidth(lineWidth_);
    // Places the knob anew for the changed line. It also dispatches the change event, so setWidth
    // does so even though the value is the same.
    setValue(position_);
}

double SliderControl::travel() const { return lineWidth_ - knob_->width(); }

void SliderControl::placeKnob() {
    const double room = travel(), range = maxValue - minValue;
    // A range or a line with no room for the knob has nowhere to move it.
    if (room <= 0 || !(range > 0) || !std::isfinite(range)) {
        knob_->setX(0);
        return;
    }
    // With room 180 and a range of 0 to 100, value 50 puts the knob at 90.
    knob_->setX(room * (position_ - minValue) / range);
}

void SliderControl::setValue(double v) {
    if (!std::isfinite(v)) {
        SupportLog::report(source(), "value " + pv::numberToString(v) + " refused: kept " + pv::numberToString(position_), 2);
        return;
    }
    position_ = v;
    placeKnob();
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

void SliderControl::setWidth(double w) {
    if (!std::isfinite(w) || w < 0) {
        SupportLog::report(source(), "width " + pv::numberToString(w) + " refused: kept " + pv::numberToString(controlWidth_), 2);
        return;
    }
    controlWidth_ = w;
    layout();
}

void SliderControl::setEnabled(bool on) {
    // Runs while the control is still enabled; the last sample may dispatch a change. kill can do
    // the same.
    if (!on) stopDrag();
    ControlBase::setEnabled(on);
}

void SliderControl::kill() { stopDrag(); }

void SliderControl::startDrag(double grabX) {
    // A second press during a drag is ignored, or the listeners would double and the first timer's
    // id would be lost.
    if (dragging_) return;
    pv::Stage* s = stage();
    if (!s) return;
    dragging_ = true;
    grabX_ = grabX;
    knob_->setY(0);
    // A release or the pointer leaving the window anywhere ends the drag too,
    // so one whose release never reaches the control cannot run on.
    dragListeners_ += s->addEventListener(pv::MouseEvent::MOUSE_MOVE, [this](pv::Event& e) {
        auto& m = static_cast<pv::MouseEvent&>(e);
        followPointer(globalToLocal({m.stageX, m.stageY}).x);
    });
    dragListeners_ += s->addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event&) { stopDrag(); });
    dragListeners_ += s->addEventListener(pv::MouseEvent::MOUSE_LEAVE, [this](pv::Event&) { stopDrag(); });
    std::weak_ptr<const void> life = lifeToken();
    timer_ = pv::EventLoop::current().setInterval(
        [this, life] {
            if (!life.expired()) tick();
        },
        80);
}

void SliderControl::followPointer(double localX) {
    if (!dragging_) return;
    // The upper bound is held at 0 or more because travel can be negative and std::clamp needs
    // ordered bounds.
    knob_->setX(std::clamp(localX - grabX_, 0.0, std::max(0.0, travel())));
}

void SliderControl::tick() {
    const double room = travel();
    // The inverse of placeKnob: x 90 of room 180 on a range of 0 to 100 gives 50. Without room the
    // value is the minimum.
    const double v = room > 0 ? minValue + (knob_->x() / room) * (maxValue - minValue) : minValue;
    if (v != position_ && std::isfinite(v)) {
        position_ = v;
        dispatchEvent(pv::Event(pv::Event::CHANGE));
    }
}

void SliderControl::stopDrag() {
    if (!dragging_) return;
    // Cleared before tick dispatches, so a handler that disables the slider finds no drag and does
    // not end it twice.
    dragging_ = false;
    dragListeners_.clear();
    if (timer_) pv::EventLoop::current().clearInterval(timer_);
    timer_ = 0;
    // Catches any movement since the last 80 ms sample.
    tick();
}
