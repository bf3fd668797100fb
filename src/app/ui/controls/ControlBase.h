#pragma once
#include "app/ui/controls/BookClip.h"

#include <functional>
#include <string>

namespace pv {
class MouseEvent;
}

// What a button, link or switch calls when the pointer goes down on it
// (with the press event; null when called otherwise).
using PressFunction = std::function<void(pv::MouseEvent*)>;

// A control: the row height and gap that controls share, and enabling.
class ControlBase : public BookClip {
public:
    using BookClip::BookClip;

    bool enabled() const { return enabled_; }
    // False: the control and its children ignore the pointer and show at opacity 0.33.
    virtual void setEnabled(bool on);

    // Calls fn (when set); an exception it throws is caught and logged at
    // level 4 with the caller's qualified class name.
    static void runPress(const PressFunction& fn, pv::MouseEvent* event, const std::string& className);

protected:
    static constexpr double CONTROL_HEIGHT = 30;
    static constexpr double CONTROL_X_SPACING = 10;

private:
    bool enabled_ = true;
};
