#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BookText;

// A tick box with its label: a press anywhere flips it and dispatches the
// change event; a value written by code dispatches none.
class TickboxControl : public ControlBase {
public:
    TickboxControl(double width, const std::string& labelText, bool ticked = false);

    bool value() const { return ticked_; }
    void setValue(bool ticked);

    double height() const override { return CONTROL_HEIGHT; }
    // The control keeps the size it was built with.
    void setWidth(double) override {}
    void setHeight(double) override {}

    const BookClip& box() const { return *box_; }
    // Null when the width leaves room for the box alone.
    const BookText* label() const { return label_.get(); }

private:
    std::shared_ptr<BookClip> box_;
    std::shared_ptr<BookText> label_;
    bool ticked_ = false;
    pv::Connection press_;
};
