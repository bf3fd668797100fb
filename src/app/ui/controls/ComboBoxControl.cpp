/*
 * Steps through a list of choices with two arrows. Arrow presses and value writes all end in
 * setSelectedIndex, which wraps the index, redraws what lies between the arrows and then
 * dispatches the change event; the constructor sets index_ directly instead. redraw fills the text
 * field or calls the render function, never both, because text_ is built only without one. The
 * list is public and can be replaced at any time, so redraw and value test the index against its
 * current size.
 */
#include "app/ui/controls/ComboBoxControl.h"

#include "app/DrawGlobals.h"
#include "app/ui/controls/EditableLabel.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/shell/MouseEvent.h"

#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.controls::ComboBoxControl"); }
}

ComboBoxControl::ComboBoxControl(std::vector<ComboItem> choices, const std::string& labelText, double controlWidth,
                                 const ComboItem& initialValue, double labelWidth, RenderFunction render,
                                 std::string suffix)
    : dataProvider(std::move(choices)), suffix_(std::move(suffix)), render_(std::move(render)),
      hasLabel_(!labelText.empty()), controlWidth_(std::isfinite(controlWidth) ? controlWidth : 0) {
    // The two arrows take 60 of the width. With a label, a width of 200 and a labelWidth of 80
    // leave 200 - (80 + 60) = 60 for the value; without a positive labelWidth the field keeps its
    // default of 60.
    if (!hasLabel_)
        valueWidth_ = controlWidth_ - 60;
    else if (labelWidth > 0)
        valueWidth_ = controlWidth_ - (labelWidth + 60);
    if (valueWidth_ < 0) valueWidth_ = 0;

    minus_ = AssetComboMinus.create();
    addChild(minus_);
    holder_ = pv::Sprite::create();
    holder_->setX(30);
    addChild(holder_);
    plus_ = AssetComboPlus.create();
    plus_->setX(valueWidth_ + 30);
    addChild(plus_);
    if (hasLabel_) {
        // For a value width of 60 the strip starts at 10 + 60 + 60 = 130, so a control 200 wide
        // leaves it 70.
        double x = CONTROL_X_SPACING + valueWidth_ + 60;
        label_ = std::make_shared<EditableLabel>(labelText, "", std::max(0.0, controlWidth_ - x), 1, false);
        label_->setX(x);
        addChild(label_);
    }
    if (!render_) {
        text_ = std::make_shared<BookText>(14, ColourPalette::COMBO_VALUE_COLOUR);
        text_->setY(5);
        text_->setWidth(valueWidth_);
        text_->setHeight(25);
        text_->align("center");
        text_->setSelectable(false);
        text_->setMouseEnabled(false);
        holder_->addChild(text_);
    }
    if (dataProvider.empty()) SupportLog::report(source(), "made with an empty list: it shows nothing", 2);
    int found = indexOf(initialValue);
    // An initial value that is not in the list selects the first item, whereas setValue would
    // select the last.
    index_ = found < 0 ? 0 : found;
    redraw();

    listeners_ += minus_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { setSelectedIndex(index_ - 1); });
    listeners_ += plus_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { setSelectedIndex(index_ + 1); });
}

std::string ComboBoxControl::textOf(const ComboItem& item) {
    if (auto s = std::get_if<std::string>(&item)) return *s;
    return pv::numberToString(std::get<double>(item));
}

int ComboBoxControl::indexOf(const ComboItem& v) const {
    for (std::size_t i = 0; i < dataProvider.size(); ++i)
        if (dataProvider[i] == v) return int(i);
    return -1;
}

void ComboBoxControl::setSelectedIndex(int index) {
    const int n = int(dataProvider.size());
    // With three items, 3 wraps to 0 and -1 to 2. For an empty list the second test yields -1,
    // which the max below lifts to 0, so index_ is never negative and redraw needs to test only
    // its upper end.
    if (index >= n) index = 0;
    if (index < 0) index = n - 1;
    index_ = std::max(0, index);
    redraw();
    dispatchEvent(pv::Event(pv::Event::CHANGE));
}

ComboItem ComboBoxControl::value() const {
    if (index_ < 0 || index_ >= int(dataProvider.size())) return std::string();
    return dataProvider[std::size_t(index_)];
}

void ComboBoxControl::setValue(const ComboItem& v) { setSelectedIndex(indexOf(v)); }

void ComboBoxControl::setShowTitleCase(bool on) {
    titleCase_ = on;
    // Writing the current value back is what redraws and dispatches. It searches from the start,
    // so with duplicates the selection moves to the first equal item.
    setValue(value());
}

void ComboBoxControl::updateDisplayImage(std::shared_ptr<pv::DisplayObject> picture) {
    holder_->removeChildren();
    if (picture) holder_->addChild(std::move(picture));
}

void ComboBoxControl::redraw() {
    if (dataProvider.empty() || index_ >= int(dataProvider.size())) {
        // Nothing to show: the list is empty (or was replaced by a shorter one).
        if (text_) text_->setText("");
        else holder_->removeChildren();
        SupportLog::report(source(), "no item at index " + std::to_string(index_) + ": nothing shown", 2);
        return;
    }
    const ComboItem& item = dataProvider[std::size_t(index_)];
    if (render_) {
        updateDisplayImage(render_(item, valueWidth_));
        return;
    }
    std::string shown = textOf(item) + suffix_;
    // The suffix is joined on first, so title case applies to it as well.
    text_->setText(titleCase_ ? DrawGlobals::titleCase(shown) : shown);
}

void ComboBoxControl::setWidth(double w) {
    if (!std::isfinite(w) || w < 0) {
        SupportLog::report(source(), "width " + pv::numberToString(w) + " refused: kept " + pv::numberToString(controlWidth_), 2);
        return;
    }
    controlWidth_ = w;
    // Same place as in the constructor: a width of 200 puts the arrow at 170.
    if (!hasLabel_) plus_->setX(w - 30);
}
