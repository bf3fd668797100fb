#pragma once
#include "platform/core/Event.h"

namespace pv {

class DisplayObject;

// Keyboard focus moving: "focusOut" on the object losing it, then
// "focusIn" on the one gaining it; both bubble.
class FocusEvent : public Event {
public:
    static constexpr const char* FOCUS_IN = "focusIn";
    static constexpr const char* FOCUS_OUT = "focusOut";

    FocusEvent(std::string type, DisplayObject* related) : Event(std::move(type), true), relatedObject(related) {}

    DisplayObject* relatedObject;

    PV_EVENT_CLONE(FocusEvent)
};

} // namespace pv
