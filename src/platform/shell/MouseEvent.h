#pragma once
#include "platform/core/Event.h"

namespace pv {

class DisplayObject;

// Pointer events. Press, release, click, move, over/out and wheel bubble;
// roll over/out do not (each object entered or left gets its own).
// localX/localY are in the target's own coordinates, stageX/stageY in the
// stage's logical pixels.
class MouseEvent : public Event {
public:
    static constexpr const char* MOUSE_DOWN = "mouseDown";
    static constexpr const char* MOUSE_UP = "mouseUp";
    static constexpr const char* CLICK = "click";
    static constexpr const char* MOUSE_MOVE = "mouseMove";
    static constexpr const char* MOUSE_OVER = "mouseOver";
    static constexpr const char* MOUSE_OUT = "mouseOut";
    static constexpr const char* ROLL_OVER = "rollOver";
    static constexpr const char* ROLL_OUT = "rollOut";
    static constexpr const char* MOUSE_WHEEL = "mouseWheel";
    // On the stage when the pointer leaves the window.
    static constexpr const char* MOUSE_LEAVE = "mouseLeave";

    explicit MouseEvent(std::string type, bool bubbles = true) : Event(std::move(type), bubbles) {}

    double localX = 0, localY = 0;
    double stageX = 0, stageY = 0;
    bool buttonDown = false;
    int delta = 0; // wheel steps, positive away from the user
    bool ctrlKey = false, shiftKey = false, altKey = false;
    // The object the pointer came from (over) or went to (out), if any.
    DisplayObject* relatedObject = nullptr;

    PV_EVENT_CLONE(MouseEvent)
};

} // namespace pv
