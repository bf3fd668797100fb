/*
 * Holds a number between two limits, changed by arrow presses or by an answer typed into a dialog.
 * Every change runs through setValue, which limits, rounds and shows the number but sends no
 * event. stepBy and takeAnswer dispatch the change event afterwards, so a write by the owner stays
 * silent. The dialog answers later, so its callback tests the life token before it touches the
 * control.
 */
#include "app/ui/controls/SpinnerControl.h"

#include "app/screens/system/InputDialog.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.controls::SpinnerControl"); }

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    auto b = s.find_first_not_of(blanks);
    // Text made only of blanks ends here, so both searches below find a character: " kg " gives
    // start 1, end 2 and length 2.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Lighter than mid-grey by perceived brightness.
bool isLight(uint32_t rgb) {
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Pure green gives 0.587 * 255 = 149.7 and counts as light; pure red gives 76.2 and does not.
    return 0.299 * r + 0.587 * g + 0.114 * b > 127.5;
}
} // namespace

SpinnerControl::SpinnerControl(double minimum, double maximum, std::string labelText, double width, int decimals,
                               double step, std::string suffix, double initialValue, int textColour,
                               bool allowTyping, double valueAreaEnd, double labelWidth)
    : min_(minimum), max_(maximum), step_(step), decimals_(std::clamp(decimals, 0, 20)), suffix_(std::move(suffix)),
      labelText_(std::move(labelText)), allowTyping_(allowTyping) {
    if (!std::isfinite(step_)) step_ = 1;
    if (!std::isfinite(width) || width < 0) width = 0;
    // The arrows take 30 each. A labelled control 200 wide with a labelWidth of 80 leaves 60 for
    // the value. Without a positive labelWidth, valueAreaEnd is where the plus arrow starts: 90
    // also gives 60, with the label at 90 + 30 + 10 = 130.
    double textWidth;
    if (labelText_.empty())
        textWidth = width - 60;
    else if (labelWidth > 0)
        textWidth = width - (labelWidth + 60);
    else
        textWidth = valueAreaEnd - 30;
    textWidth = std::max(0.0, textWidth);
    // A negative colour selects the palette's; otherwise the bits above the 24 of the colour are
    // dropped.
    const uint32_t colour = textColour < 0 ? ColourPalette::COMBO_VALUE_COLOUR : uint32_t(textColour) & 0xFFFFFF;
    light_ = isLight(colour);

    minus_ = (light_ ? AssetComboMinusLight : AssetComboMinus).create();
    addChild(minus_);
    text_ = std::make_shared<BookText>(14, colour);
    text_->setX(30);
    text_->setY(5);
    text_->setWidth(textWidth);
    text_->setHeight(25);
    text_->align("center");
    text_->setSelectable(false);
    addChild(text_);
    plus_ = (light_ ? AssetComboPlusLight : AssetComboPlus).create();
    plus_->setX(textWidth + 30);
    addChild(plus_);
    if (!labelText_.empty()) {
        label_ = std::make_shared<BookText>(14, colour);
        double x = plus_->x() + 30 + CONTROL_X_SPACING;
        label_->setX(x);
        label_->setY(5);
        label_->setWidth(std::max(0.0, width - x));
        label_->setHeight(25);
        label_->setSelectable(false);
        label_->setMouseEnabled(false);
        label_->setText(labelText_);
        addChild(label_);
    }
    // Gives setValue a finite number to keep in case it refuses the initial value.
    value_ = std::isfinite(min_) ? min_ : 0;
    setValue(initialValue);

    listeners_ += minus_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { stepBy(-step_); });
    listeners_ += plus_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { stepBy(step_); });
    listeners_ += text_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        if (allowTyping_) ask();
    });
}

void SpinnerControl::setValue(double v) {
    if (!std::isfinite(v)) {
        SupportLog::report(source(), "value " + pv::numberToString(v) + " refused: kept " + pv::numberToString(value_), 2);
        return;
    }
    // The upper limit is applied last, so it wins if the limits are reversed. A NaN limit has no
    // effect, as comparisons with it are false.
    if (v < min_) v = min_;
    if (v > max_) v = max_;
    std::string shown = pv::numberToFixed(v, decimals_);
    text_->setText(shown + suffix_);
    // The number is read back from the shown text, so the stored value equals the displayed one:
    // with one decimal, 0.1 + 0.2 is kept as 0.3. A step under half the last digit therefore
    // changes nothing: with no decimals, 5 + 0.4 goes back to 5.
    value_ = pv::parseNumber(shown);
}

void SpinnerControl::stepBy(double delta) {
    setValue(value_ + delta);
    // Sent even when a limit held the value in place.
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

std::string SpinnerControl::dialogTitle() const {
    // The length is counted in bytes, not characters. A longer or empty label gives way to
    // "Value", with the suffix added if it is not blank, as in "Value (mm)".
    if (!labelText_.empty() && labelText_.size() <= 10) return labelText_;
    std::string title = "Value";
    if (!trimmed(suffix_).empty()) title += " (" + suffix_ + ")";
    return title;
}

void SpinnerControl::ask() {
    std::weak_ptr<const void> life = lifeToken();
    // Offers the bare number without the suffix, because the answer is parsed as a number.
    InputDialog::show(IconClass(), dialogTitle(), "Enter value", pv::numberToString(value_),
                      [this, life](const std::string& answer) {
                          if (life.expired()) return;
                          takeAnswer(answer);
                      },
                      {}, 200);
}

void SpinnerControl::takeAnswer(const std::string& answer) {
    const double remembered = value_;
    const double typed = pv::parseNumber(answer);
    // Only NaN is caught here; an infinite answer goes on to setValue, which refuses it. The
    // change event follows in each case, so it does not prove that the value differs.
    if (std::isnan(typed)) {
        SupportLog::report(source(), "typed answer is no number: the value stays " + pv::numberToString(remembered), 2);
        setValue(remembered);
    } else {
        setValue(typed);
    }
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}
