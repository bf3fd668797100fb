#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

enum class GesturePhase { Begin, Update, End, All };

// Swipe and pinch gestures, on the object under the gesture's point,
// bubbling. A swipe is one event (phase All) with offsetX/offsetY of -1, 0
// or 1 (-1: the fingers moved left/up). A pinch runs Begin, Update..., End
// with scaleX/scaleY the change since the previous event of the gesture.
class GestureEvent : public Event {
public:
    static constexpr const char* GESTURE_SWIPE = "gestureSwipe";
    static constexpr const char* GESTURE_ZOOM = "gestureZoom";

    GestureEvent(std::string type, GesturePhase phase) : Event(std::move(type), true), phase(phase) {}

    GesturePhase phase;
    double localX = 0, localY = 0;
    double stageX = 0, stageY = 0;
    double offsetX = 0, offsetY = 0;
    double scaleX = 1, scaleY = 1;

    PV_EVENT_CLONE(GestureEvent)
};

} // namespace pv
