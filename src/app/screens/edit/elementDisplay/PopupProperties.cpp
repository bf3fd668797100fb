/*
 * Shows one properties record as a panel and writes the draw time and visibility chosen there back
 * to the record and its element. show takes the record, joins the bus and calls update, which
 * fills the spinner, the time labels and the picture; hide leaves the bus again. The record is
 * held strongly but its element only weakly, so code that needs the element asks element() each
 * time and copes with null. A picture that is not ready yet is tried again by a timer, of which at
 * most one is pending.
 */
#include "app/screens/edit/elementDisplay/PopupProperties.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("screens.edit.elementDisplay::PopupProperties"); }

// A time of the record for display and sums: what is no number counts as 0.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// A label that reads upwards along an edge of the popup.
std::shared_ptr<BookText> edgeLabel(double x) {
    auto label = std::make_shared<BookText>(11, PopupProperties::LABEL_COLOUR);
    label->setWidth(PopupProperties::HEIGHT);
    label->setHeight(16);
    label->setSelectable(false);
    label->setMouseEnabled(false);
    // Turned by -90 degrees about its upper left corner, the label runs upwards from that point
    // and takes up x to x + 16. The corner therefore sits at the bottom edge, and the label's
    // width is the panel's height.
    label->setRotation(-90);
    label->setX(x);
    label->setY(PopupProperties::HEIGHT);
    return label;
}
} // namespace

PopupProperties::PopupProperties() {
    wid = OPEN_WIDTH;
    hei = HEIGHT;
    auto& g = graphics();
    g.beginFill(POP_BACK, 1);
    g.drawRect(0, 0, OPEN_WIDTH, HEIGHT);
    g.endFill();

    startLabel_ = edgeLabel(0);
    addChild(startLabel_);

    well_ = pv::Sprite::create();
    well_->setX(16);
    auto& w = well_->graphics();
    w.beginFill(POP_CONTENT, 1);
    w.drawRect(0, 0, 114, 114);
    w.endFill();
    well_->setButtonMode(true);
    well_->setUseHandCursor(true);
    addChild(well_);

    // Value 0 stands for a visible element and 1 for a hidden one; show, quickHideShowElement and
    // eyePressed all rely on this.
    eye_ = std::make_shared<BookButtonSwitch>(std::vector<IconClass>{IconQuickHide, IconQuickShow}, true,
                                              "buttonhint_popupprops_quickhideshow");
    eye_->setX(16);
    eye_->setY(HEIGHT - BookButton::SMALL_SIDE);
    addChild(eye_);

    column_ = pv::Sprite::create();
    // The parts fill the width from left to right: 16 for the start label, 114 for the well, a gap
    // of 4 and a column of 76 end at 210, which is where the end label begins (221 - 11).
    column_->setX(16 + 114 + 4);
    auto& c = column_->graphics();
    c.beginFill(POP_BACK, 1);
    c.drawRect(0, 0, 76, HEIGHT);
    c.endFill();
    addChild(column_);

    propertiesButton_ = std::make_shared<BookButton>(
        IconProperties, true, [this](pv::MouseEvent*) { if (record_) VantrelBus::tell(MSG_SHOW_PROPERTIES_DIALOG, record_); },
        true, int(POP_COLOUR), "buttonhint_popupprops_properties");
    column_->addChild(propertiesButton_);
    playButton_ = std::make_shared<BookButton>(
        IconPlaySmaller, true,
        [this](pv::MouseEvent*) {
            // The pointer is cast back to DrawImage because a listener can only read the payload
            // as exactly the type that was stored.
            if (DrawImage* e = element())
                VantrelBus::tell(MSG_PLAY_FROM_HERE, std::static_pointer_cast<DrawImage>(e->shared_from_this()));
        },
        true, int(POP_COLOUR), "buttonhint_popupprops_previewplay");
    playButton_->setX(BookButton::SMALL_SIDE);
    column_->addChild(playButton_);

    styleName_ = std::make_shared<BookText>(12, POP_COLOUR);
    styleName_->setWidth(76);
    styleName_->setHeight(20);
    styleName_->align("center");
    styleName_->setSelectable(false);
    styleName_->setMouseEnabled(false);
    styleName_->setY(50);
    column_->addChild(styleName_);

    spinner_ = std::make_shared<SpinnerControl>(0, 300, "", 101, 1, 0.5, "s", 0, int(POP_COLOUR));
    spinner_->setY(80);
    spinner_->setScaleX(0.75);
    spinner_->setScaleY(0.75);
    column_->addChild(spinner_);

    endLabel_ = edgeLabel(OPEN_WIDTH - 11);
    addChild(endLabel_);

    // A change of the spinner goes through timings, which both redraws the end time and stores the
    // new draw time in the record.
    listeners_ += spinner_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { timings(); });
    listeners_ += eye_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { eyePressed(); });
    listeners_ += well_->addEventListener(pv::MouseEvent::MOUSE_UP,
                                          [this](pv::Event&) { dispatchEvent(pv::Event(ZOOM_TO_SELECTED)); });

    // Both bus functions are kept as members so that forget can be given the same ones that listen
    // received.
    onReplace_ = VantrelBus::fn([this](const BusData& data) {
        // A payload of another type or a null record is ignored. The start time is kept, as the
        // message carries none.
        if (auto* r = std::any_cast<std::shared_ptr<ElementProperties>>(&data); r && *r) {
            take(*r);
            update();
        }
    });
    onVisible_ = VantrelBus::fn([this](const BusData& data) {
        if (auto* v = std::any_cast<bool>(&data)) quickHideShowElement(*v);
    });
}

PopupProperties::~PopupProperties() {
    cancelRetry();
    // Covers a popup destroyed while still shown; the bus is asked first because it may no longer
    // be up at that time.
    if (listening_ && VantrelBus::initialised()) {
        VantrelBus::forget(MSG_REPLACE_PROPERTIES, onReplace_);
        VantrelBus::forget(MSG_QUICKELEMENT_VISIBLE_CHANGE, onVisible_);
    }
}

DrawImage* PopupProperties::element() const {
    if (!record_ || !record_->DIParent) return nullptr;
    // The static cast holds because take stores only what passed a dynamic cast to DrawImage. The
    // result is a plain pointer that keeps nothing alive, so use it at once and do not store it.
    return static_cast<DrawImage*>(element_.lock().get());
}

pv::DisplayObject* PopupProperties::wellPicture() const { return well_->getChildAt(0).get(); }

void PopupProperties::take(std::shared_ptr<ElementProperties> record) {
    // Another record: a retry for the one before has nothing left to draw.
    if (record != record_) cancelRetry();
    record_ = std::move(record);
    // Reset first, so that a record without an element does not keep the link to the one before.
    element_.reset();
    if (record_ && record_->DIParent)
        if (auto* e = dynamic_cast<DrawImage*>(record_->DIParent)) element_ = e->weak_from_this();
}

void PopupProperties::show(std::shared_ptr<ElementProperties> record, double startMs) {
    setVisible(true);
    // Set before update, since the labels are worked out from it.
    start_ = finiteOr0(startMs);
    take(std::move(record));
    if (DrawImage* e = element()) eye_->setValue(e->visible() ? 0 : 1);
    // A popup that is shown again without hide in between must not register twice.
    if (!listening_) {
        VantrelBus::listen(MSG_REPLACE_PROPERTIES, onReplace_);
        VantrelBus::listen(MSG_QUICKELEMENT_VISIBLE_CHANGE, onVisible_);
        listening_ = true;
    }
    update();
}

// The record stays, so record() and element() still answer while the popup is hidden.
void PopupProperties::hide() {
    if (listening_) {
        VantrelBus::forget(MSG_REPLACE_PROPERTIES, onReplace_);
        VantrelBus::forget(MSG_QUICKELEMENT_VISIBLE_CHANGE, onVisible_);
        listening_ = false;
    }
    setVisible(false);
}

void PopupProperties::update() {
    if (!record_) return;
    if (record_->drawStyle == ElementProperties::DRAW_STYLE_MOVEIN)
        styleName_->setText("MOVE");
    else if (record_->drawStyle == ElementProperties::DRAW_STYLE_MORPH)
        styleName_->setText("MORPH");
    else
        styleName_->setText("DRAW");
    const double seconds = finiteOr0(record_->targetTime()) / 1000;
    // Held to the spinner's range of 0 to 300 seconds and rounded to tenths: 2340 ms gives 2.34,
    // then 23.4, then 23 and so 2.3.
    spinner_->setValue(std::round(std::clamp(seconds, 0.0, 300.0) * 10) / 10);
    // Has to follow setValue: timings reads the spinner and stores its value, so it would
    // otherwise write the previous record's draw time into this one.
    timings();
    picture();
}

void PopupProperties::timings() {
    startLabel_->setText("START   " + DrawGlobals::formatMSAsDescTime(start_, true, true, true));
    if (!record_) {
        endLabel_->setText("END   " + DrawGlobals::formatMSAsDescTime(start_, true, true, true));
        return;
    }
    const double draw = spinner_->value() * 1000;
    // With a start of 1000 ms, 2.5 s on the spinner, a pause of 500 and a transition of 300, the
    // end is 2500 + 500 + 300 + 1000 = 4300 ms.
    const double end = draw + finiteOr0(record_->pauseTime()) + finiteOr0(record_->transitionTime) + start_;
    endLabel_->setText("END   " + DrawGlobals::formatMSAsDescTime(end, true, true, true));
    // Only the draw time goes back to the record; pause and transition are just read.
    if (std::isfinite(draw)) record_->setTargetTime(draw);
}

void PopupProperties::picture() {
    DrawImage* e = element();
    if (!e) {
        cancelRetry();
        return;
    }
    if (!e->prepared()) {
        // Emptied at once, so that the picture of the element shown before does not stand there
        // during the wait.
        well_->removeChildren();
        // One retry at a time; each draws the record shown at that moment.
        if (retry_) return;
        auto guard = lifeToken();
        retry_ = pv::EventLoop::current().setTimeout(
            [this, guard] {
                // Checked before any member is touched, because the popup may be gone when the
                // timer fires.
                if (guard.expired()) return;
                // Cleared before the call, or picture would take this finished timer for a pending
                // one and stop trying.
                retry_ = 0;
                picture();
            },
            RETRY_MS);
        return;
    }
    cancelRetry();
    well_->removeChildren();
    // If the snapshot throws or comes back null, the well just stays empty and the rest of the
    // panel goes on working.
    try {
        auto bitmap = e->getNewSnapshot(nullptr, true, true, 114);
        if (bitmap) well_->addChild(pv::Bitmap::create(bitmap, true));
    } catch (const std::exception& ex) {
        SupportLog::report(source(), std::string("picture: ") + ex.what(), 4);
    }
}

void PopupProperties::cancelRetry() {
    // The destructor comes through here too, when there may be no event loop left; the number is
    // set to 0 in either case.
    if (retry_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(retry_);
    retry_ = 0;
}

void PopupProperties::quickHideShowElement(bool visible) {
    if (element()) eye_->setValue(visible ? 0 : 1);
}

void PopupProperties::eyePressed() {
    DrawImage* e = element();
    if (!e) return;
    const bool visible = eye_->value() == 0;
    // The element changes before the message goes out, so listeners already find the new state.
    e->setVisible(visible);
    VantrelBus::tell(MSG_QUICKELEMENT_VISIBLE_CHANGE, visible);
}
