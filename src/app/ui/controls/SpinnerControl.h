#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookText;

// A number stepped by minus and plus arrows or typed into the input dialog
// (a press on the value). Values are clamped to the range and carry the
// given number of decimals. Arrow presses and typed answers dispatch the
// change event; a value written by code dispatches none.
class SpinnerControl : public ControlBase {
public:
    SpinnerControl(double minimum, double maximum, std::string labelText, double width, int decimals = 0,
                   double step = 1, std::string suffix = "", double initialValue = 0, int textColour = -1,
                   bool allowTyping = true, double valueAreaEnd = 90, double labelWidth = 0);

    double value() const { return value_; }
    // NaN and infinities keep the stored value (logged).
    void setValue(double v);

    double height() const override { return CONTROL_HEIGHT; }

    // The title the input dialog asks under.
    std::string dialogTitle() const;
    // What a typed answer does: a text that is no number keeps the value.
    void takeAnswer(const std::string& answer);

    const BookClip& minusArrow() const { return *minus_; }
    const BookClip& plusArrow() const { return *plus_; }
    const BookText& valueText() const { return *text_; }
    const BookText* label() const { return label_.get(); }
    // Whether the light arrows were taken for a light text colour.
    bool lightArrows() const { return light_; }

private:
    void stepBy(double delta);
    void ask();

    double min_, max_, step_;
    int decimals_;
    std::string suffix_, labelText_;
    bool allowTyping_;
    bool light_ = false;
    double value_ = 0;
    std::shared_ptr<BookClip> minus_, plus_;
    std::shared_ptr<BookText> text_, label_;
    pv::Connections listeners_;
};
