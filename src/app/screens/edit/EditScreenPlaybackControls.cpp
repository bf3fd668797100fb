/*
 * Runs the bar shown while a canvas plays: a centred row of previous, pause/play, stop and next
 * buttons, plus a tickbox for the canvas's zoom-at-end option. Pausing, resuming and stepping are
 * direct calls on the canvas, while a press on stop only goes out as a CANCEL event for a listener
 * to act on. The paused flag, the switch's icon and the enabled state of the step buttons have to
 * change together, and reset() returns them to the playing state without touching the canvas.
 */
#include "app/screens/edit/EditScreenPlaybackControls.h"

#include "app/drawing/DrawCanvas.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/defines/IconClass.h"
#include "platform/core/Event.h"

namespace {
const IconClass IconEditorPause{"IconEditorPause"};
// Used to centre the row in place(). It isn't computed from the buttons, so adding one means
// changing this too.
constexpr double kGroupWidth = 150;
constexpr double kTickWidth = 180;
} // namespace

EditScreenPlaybackControls::EditScreenPlaybackControls(DrawCanvas& canvas, bool phone)
    : canvas_(canvas), phone_(phone) {
    group_ = std::make_shared<ContainerBase>();
    group_->setWidth(kGroupWidth);
    group_->setHeight(BAR_HEIGHT);
    prev_ = std::make_shared<BookButton>(IconMoveLeft, true, [this](pv::MouseEvent*) { prevElement(); }, false, -1,
                                         "buttonhint_playback_previous");
    // State 0 shows Pause (playing), state 1 Play (paused).
    playPause_ = std::make_shared<BookButtonSwitch>(std::vector<IconClass>{IconEditorPause, IconPlayNormal}, false,
                                                    "buttonhint_playback_playpause");
    stop_ = std::make_shared<BookButton>(IconStopSound, true, [this](pv::MouseEvent*) { stopNow(); }, false, -1,
                                         "buttonhint_playback_stop");
    next_ = std::make_shared<BookButton>(IconMoveRight, true, [this](pv::MouseEvent*) { nextElement(); }, false, -1,
                                         "buttonhint_playback_next");
    double x = 0;
    for (pv::DisplayObject* b : {static_cast<pv::DisplayObject*>(prev_.get()), static_cast<pv::DisplayObject*>(playPause_.get()),
                                 static_cast<pv::DisplayObject*>(stop_.get()), static_cast<pv::DisplayObject*>(next_.get())}) {
        b->setX(x);
        x += BookButton::SIDE;
    }
    group_->addChild(prev_);
    group_->addChild(playPause_);
    group_->addChild(stop_);
    group_->addChild(next_);
    addChild(group_);
    listening_ += playPause_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { playPause(); });

    zoomAtEnd_ = std::make_shared<TickboxControl>(kTickWidth, GetText::message("editscreenplaybackcontrols_zoom_at_end"),
                                                  canvas_.drawOptions.zoomAtEnd);
    zoomAtEnd_->setX(5);
    zoomAtEnd_->setY(5);
    addChild(zoomAtEnd_);
    listening_ += zoomAtEnd_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        if (settingTick_) return;
        // The canvas reads the option when its run ends, so this run takes it.
        canvas_.drawOptions.zoomAtEnd = zoomAtEnd_->value();
        canvas_.markChanged();
    });
    ContainerBase::setHeight(BAR_HEIGHT);
}

EditScreenPlaybackControls::~EditScreenPlaybackControls() = default;

void EditScreenPlaybackControls::setWidth(double w) {
    ContainerBase::setWidth(w);
    place();
}

// On a bar 800 wide the group starts at 400 - 75 = 325 and the tickbox at 800 - 180 - 5 = 615,
// leaving 5 free on the right. On a phone the tickbox keeps the x of 5 set in the constructor.
void EditScreenPlaybackControls::place() {
    double w = ContainerBase::width();
    group_->setX(w / 2 - kGroupWidth / 2);
    group_->setY(0);
    if (!phone_) zoomAtEnd_->setX(w - kTickWidth - 5);
}

void EditScreenPlaybackControls::reset() {
    playPause_->setValue(0);
    prev_->setEnabled(true);
    next_->setEnabled(true);
    isPaused_ = false;
}

// Shows a value without writing it to the canvas. While the flag is set the CHANGE handler returns
// early, so a change made from code doesn't mark the project as changed.
void EditScreenPlaybackControls::setZoomAtEnd(bool on) {
    settingTick_ = true;
    zoomAtEnd_->setValue(on);
    settingTick_ = false;
}

void EditScreenPlaybackControls::playPause() {
    // The branch follows isPaused_, not the switch's own value, which is then set to match.
    if (isPaused_) {
        playPause_->setValue(0);
        canvas_.resume();
        prev_->setEnabled(true);
        next_->setEnabled(true);
        isPaused_ = false;
    } else {
        playPause_->setValue(1);
        canvas_.pause();
        // Stepping is barred while paused, so prevElement() and nextElement() can show the Pause
        // icon again without updating isPaused_.
        prev_->setEnabled(false);
        next_->setEnabled(false);
        isPaused_ = true;
    }
}

void EditScreenPlaybackControls::stopNow() { dispatchEvent(pv::Event(CANCEL)); }

void EditScreenPlaybackControls::prevElement() {
    canvas_.moveBack();
    playPause_->setValue(0);
}

void EditScreenPlaybackControls::nextElement() {
    canvas_.moveForward();
    playPause_->setValue(0);
}
