#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

// An event carrying text: an upload's "complete" carries the response body.
class DataEvent : public Event {
public:
    DataEvent(std::string type, std::string data) : Event(std::move(type)), data(std::move(data)) {}
    PV_EVENT_CLONE(DataEvent)
    std::string data;
};

} // namespace pv
