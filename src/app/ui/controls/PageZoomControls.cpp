/*
 * Keeps a zoom factor and a pan offset and turns button presses into events for the owner. A zoom
 * press enters holdZoom, which steps the zoom, dispatches the change and sets a one-shot timer
 * that calls it again until cancelRepeat runs. Pan presses go to move and do not repeat. After
 * construction the zoom changes only through setValue, which also updates the warning button and
 * the percentage and restarts the label's fades.
 */
#include "app/ui/controls/PageZoomControls.h"

#include "app/DrawGlobals.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/MouseEvent.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.controls::PageZoomControls"); }
} // namespace

PageZoomControls::PageZoomControls(double minZoom, double maxZoom, double step, double initialValue,
                                   double warnBelow, double warnAbove)
    : min_(minZoom), max_(maxZoom), step_(step), warnBelow_(warnBelow), warnAbove_(warnAbove) {
    // Negated so that a NaN limit is caught too, since every comparison with NaN is false. The
    // std::clamp calls below and in setValue need min_ to be no greater than max_.
    if (!(max_ >= min_)) {
        SupportLog::report(source(), "zoom range " + pv::numberToString(min_) + " to " + pv::numberToString(max_) +
                                         " is empty: 1 to 1 instead", 2);
        min_ = max_ = 1;
    }
    if (!std::isfinite(step_)) step_ = 0.1;

    bar_ = std::make_shared<ContainerBase>();
    bar_->addChild(ImageFunctions::createSpriteBox(400, 50, ColourPalette::TOOLBAR_VERT, 0.9));
    // Icons and press functions are paired by index, so both arrays must be reordered together.
    // Slot 4 is the warning button, which setValue and warningButton also reach by that number.
    const IconClass icons[8] = {IconMoveLeft, IconMoveUp, IconMoveDown, IconMoveRight,
                                IconWarning,  IconAdd,    IconMinus,    IconZoomToFit};
    const PressFunction presses[8] = {
        [this](pv::MouseEvent*) { move(-10, 0); },
        [this](pv::MouseEvent*) { move(0, -10); },
        [this](pv::MouseEvent*) { move(0, 10); },
        [this](pv::MouseEvent*) { move(10, 0); },
        [this](pv::MouseEvent*) { dispatchEvent(pv::Event(WHY_WARNING)); },
        [this](pv::MouseEvent*) { holdZoom(true); },
        [this](pv::MouseEvent*) { holdZoom(false); },
        [this](pv::MouseEvent*) {
            cancelRepeat();
            dispatchEvent(pv::Event(ZOOM_TO_FIT));
        },
    };
    for (int i = 0; i < 8; ++i) {
        int tint = i == 4 ? -1 : int(ColourPalette::TOOLBAR_VERT_ICONS);
        buttons_[i] = std::make_shared<BookButton>(icons[i], true, presses[i], false, tint);
        bar_->addChildAligned(buttons_[i], Alignment::ALIGN_LEFT);
        listeners_ += buttons_[i]->addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { cancelRepeat(); });
    }
    buttons_[4]->setVisible(false);
    bar_->setWidth(400);
    bar_->setHeight(50);
    const bool phone = DrawGlobals::getAndroidPhone();
    bar_->setScaleX(phone ? 0.6 : 0.5);
    bar_->setScaleY(phone ? 0.6 : 0.5);
    addChild(bar_);

    label_ = pv::Sprite::create();
    // The scaled bar is 400 * 0.5 = 200 wide, or 240 on a phone, so the label stands 5 or 10 to
    // the right of it.
    label_->setX(phone ? 250 : 205);
    label_->addChild(ImageFunctions::createSpriteBox(50, 25, ColourPalette::TOOLBAR_VERT, 0.9));
    text_ = std::make_shared<BookText>(14, 0x000000);
    text_->setY(3);
    text_->setWidth(50);
    text_->setHeight(20);
    text_->align("center");
    text_->setSelectable(false);
    text_->setMouseEnabled(false);
    text_->setText("100%");
    label_->addChild(text_);
    label_->setAlpha(0);
    label_->setMouseEnabled(false);
    label_->setMouseChildren(false);
    addChild(label_);

    // Set directly, not through setValue, so that building the bar starts no fade. The label is at
    // opacity 0 here and gets its real percentage with the first write.
    value_ = std::clamp(std::isfinite(initialValue) ? initialValue : 1.0, min_, max_);
    buttons_[4]->setVisible(value_ < warnBelow_ || value_ > warnAbove_);

    listeners_ += addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event&) { cancelRepeat(); });
    listeners_ += addEventListener(pv::MouseEvent::ROLL_OUT, [this](pv::Event&) { cancelRepeat(); });
}

PageZoomControls::~PageZoomControls() {
    if (repeat_) pv::EventLoop::current().clearTimeout(repeat_);
}

void PageZoomControls::setValue(double v) {
    if (!std::isfinite(v)) {
        SupportLog::report(source(), "zoom " + pv::numberToString(v) + " refused: kept " + pv::numberToString(value_), 2);
        return;
    }
    value_ = std::clamp(v, min_, max_);
    // The limits themselves do not warn, only values beyond them.
    buttons_[4]->setVisible(value_ < warnBelow_ || value_ > warnAbove_);
    text_->setText(pv::numberToString(std::round(value_ * 100)) + "%");
    showLabel();
}

void PageZoomControls::showLabel() {
    // Each write starts the label's fades afresh: in at once, out a second later.
    pv::Tween::killTweensOf(label_.get());
    pv::Sprite* label = label_.get();
    auto alpha = [label] { return label->alpha(); };
    auto setAlpha = [label](double a) { label->setAlpha(a); };
    pv::Tween::Options in;
    in.duration = 0.25;
    in.guard = lifeToken();
    pv::Tween::to(label, {{alpha, setAlpha, 1}}, in);
    // The fade-in ends after 0.25 s; this one waits 1 s and runs for 1 s, so the label is gone 2 s
    // after the last write.
    pv::Tween::Options out;
    out.duration = 1;
    out.delay = 1;
    out.overwrite = false;
    out.guard = lifeToken();
    pv::Tween::to(label, {{alpha, setAlpha, 0}}, out);
}

void PageZoomControls::zoomIn(bool notify) {
    // Steps are relative to the current zoom: with a step of 0.1, 1 becomes 1.1 and then 1.21.
    // Zooming out from 1.1 gives 0.99, so one step in and one out do not cancel exactly.
    setValue(value_ + step_ * value_);
    if (notify) dispatchEvent(pv::Event(pv::Event::CHANGE));
}

void PageZoomControls::zoomOut(bool notify) {
    setValue(value_ - step_ * value_);
    if (notify) dispatchEvent(pv::Event(pv::Event::CHANGE));
}

void PageZoomControls::holdZoom(bool in) {
    // Drops the timer and stage listeners of an earlier hold, so that two can never run at once.
    cancelRepeat();
    in ? zoomIn(true) : zoomOut(true);
    pv::Stage* s = stage();
    // Tested after the step, because the owner's change handler may have disabled the bar or taken
    // it off the stage. The press itself has then still counted once.
    if (!s || !enabled()) return;
    // A release anywhere (or the pointer leaving the window) ends the hold,
    // so one whose release never reaches the bar cannot repeat for ever.
    stageUp_ = s->addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event&) { cancelRepeat(); });
    leave_ = s->addEventListener(pv::MouseEvent::MOUSE_LEAVE, [this](pv::Event&) { cancelRepeat(); });
    std::weak_ptr<const void> life = lifeToken();
    repeat_ = pv::EventLoop::current().setTimeout(
        [this, life, in] {
            if (life.expired()) return;
            // This timeout has already fired, so its id is forgotten before holdZoom calls
            // cancelRepeat, which would otherwise clear a finished timer.
            repeat_ = 0;
            holdZoom(in);
        },
        REPEAT_MS);
}

void PageZoomControls::cancelRepeat() {
    // Can be called with nothing held: an id of 0 skips the clearing.
    if (repeat_) pv::EventLoop::current().clearTimeout(repeat_);
    repeat_ = 0;
    stageUp_ = {};
    leave_ = {};
}

void PageZoomControls::move(double dx, double dy) {
    position_.x += dx;
    position_.y += dy;
    // Pans and zoom steps send the same change event, so the owner's handler has to read both the
    // value and the position.
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

void PageZoomControls::setEnabled(bool on) {
    // Without this a pending timer would make one more step, since holdZoom looks at enabled()
    // only after stepping.
    if (!on) cancelRepeat();
    ContainerBase::setEnabled(on);
}

void PageZoomControls::kill() { cancelRepeat(); }
