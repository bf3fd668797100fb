#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

// "textInput": typed text (UTF-8) on its way to the focused object; a
// listener's preventDefault() keeps it out of a text field. "link": a
// pressed link of an HTML text field whose href starts with "event:"
// (text is the rest); other links open in the system browser.
class TextEvent : public Event {
public:
    static constexpr const char* TEXT_INPUT = "textInput";
    static constexpr const char* LINK = "link";

    TextEvent(std::string type, std::string text, bool bubbles = true, bool cancelable = true)
        : Event(std::move(type), bubbles, cancelable), text(std::move(text)) {}

    std::string text;

    PV_EVENT_CLONE(TextEvent)
};

} // namespace pv
