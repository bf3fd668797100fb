/*
 * Tells listeners whether a watched URL can be reached, as a code and a level.
 */
#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

// "status" of a URL monitor: code "Service.available" or "Service.unavailable".
class StatusEvent : public Event {
public:
    static constexpr const char* STATUS = "status";
    static constexpr const char* AVAILABLE = "Service.available";
    static constexpr const char* UNAVAILABLE = "Service.unavailable";
    // The code is stored as given, not checked against the two constants; both outcomes get the
    // level "status" by default.
    StatusEvent(std::string code, std::string level = "status")
        : Event(STATUS), code(std::move(code)), level(std::move(level)) {}
    PV_EVENT_CLONE(StatusEvent)
    std::string code;
    std::string level;
};

} // namespace pv
