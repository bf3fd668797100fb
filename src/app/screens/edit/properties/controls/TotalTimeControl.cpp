/*
 * Lets the user edit the draw, pause and transition times of one element and shows its start,
 * their sum and its end. The constructor lays out the strip and seeds each spinner from the shared
 * record; a spinner's change event then leads to update(), which recomputes the labels from the
 * spinners and writes all three times back. The spinners work in seconds and the record in
 * milliseconds, so values are divided on the way in and multiplied on the way out.
 */
#include "app/screens/edit/properties/controls/TotalTimeControl.h"

#include "app/DrawGlobals.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/controls/BookClip.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {
std::string upper(std::string s) {
    // std::toupper is defined only for unsigned char values and EOF, so a byte of 128 or above
    // must not reach it as a negative char.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

constexpr double kHolderX = 40;
constexpr double kColumnX[3] = {18, 156, 294};
} // namespace

double TotalTimeControl::startSeconds(double ms) {
    // NaN fails both comparisons in std::clamp and would pass through unheld, so it gets its own
    // answer. The infinities need none: they clamp to 0 and 300.
    if (std::isnan(ms)) return 0;
    return std::clamp(ms / 1000, 0.0, MAX_SECONDS);
}

std::string TotalTimeControl::totalText(double seconds) {
    return upper(DrawGlobals::formatMSAsDescTime(seconds * 1000, true)) + " TOTAL TIME";
}

std::shared_ptr<BookText> TotalTimeControl::label(double width, const std::string& text) {
    auto t = std::make_shared<BookText>(12, LABEL_COLOUR);
    t->setWidth(width);
    t->setHeight(18);
    t->align("center");
    t->setSelectable(false);
    t->setMouseEnabled(false);
    t->setText(text);
    return t;
}

TotalTimeControl::TotalTimeControl(std::shared_ptr<ElementProperties> record, double startMs)
    : record_(std::move(record)), startMs_(std::isfinite(startMs) ? startMs : 0) {
    wid = CONTROL_WIDTH;
    hei = CONTROL_HEIGHT;
    auto holder = pv::Sprite::create();
    holder->setX(kHolderX);
    addChild(holder);
    auto timeline = AssetTimeline.create();
    timeline->setY(50);
    holder->addChild(timeline);

    const char* keys[3] = {"totaltimecontrol_prop_animate_time", "totaltimecontrol_prop_delay_time",
                           "totaltimecontrol_prop_transition_out"};
    const double times[3] = {record_->targetTime(), record_->pauseTime(), record_->transitionTime};
    for (int i = 0; i < 3; ++i) {
        columns_[size_t(i)] = label(SPINNER_WIDTH, upper(GetText::message(keys[i])));
        columns_[size_t(i)]->setX(kColumnX[i]);
        holder->addChild(columns_[size_t(i)]);
        auto spin = std::make_shared<SpinnerControl>(0, MAX_SECONDS, "", SPINNER_WIDTH, 1, STEP_SECONDS, "s",
                                                     startSeconds(times[i]));
        spin->setX(kColumnX[i]);
        spin->setY(16);
        holder->addChild(spin);
        listeners_ += spin->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { update(); });
        spinners_[size_t(i)] = spin;
    }
    total_ = label(430);
    total_->setY(62);
    holder->addChild(total_);

    start_ = label(80, upper(DrawGlobals::formatMSAsTime(startMs_)));
    start_->setY(62);
    addChild(start_);
    end_ = label(80);
    end_->setX(430);
    end_->setY(62);
    addChild(end_);
    // Runs only now because update() dereferences every spinner and label. It also stores the held
    // values: a record with 400000 ms comes out of the constructor with 300000.
    update();
}

void TotalTimeControl::update() {
    const double total = drawSpinner().value() + pauseSpinner().value() + transitionSpinner().value();
    total_->setText(totalText(total));
    // With a start of 2000 ms and spinners at 3, 0.5 and 1 s, total is 4.5 and the end is 2000 +
    // 4500 = 6500 ms.
    end_->setText(upper(DrawGlobals::formatMSAsTime(startMs_ + total * 1000)));
    // Whole milliseconds: the spinners hold tenths of a second.
    record_->transitionTime = double(std::llround(transitionSpinner().value() * 1000));
    record_->setTargetTime(double(std::llround(drawSpinner().value() * 1000)));
    record_->setPauseTime(double(std::llround(pauseSpinner().value() * 1000)));
}
