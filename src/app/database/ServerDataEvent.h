#pragma once
#include "platform/core/Event.h"
#include "platform/net/AmfValue.h"

#include <string>

// The answer of one remote call, raised on the ServerData that made it.
class ServerDataEvent : public pv::Event {
public:
    static constexpr const char* EVENT_GOT_DATA = "event_got_data";
    // A call that broke in transport, timed out, got an unreadable reply or
    // a fault from the gateway; value1 holds the reason as text. Callers
    // that wait for an answer stop waiting on it.
    static constexpr const char* EVENT_CALL_FAILED = "event_call_failed";

    explicit ServerDataEvent(std::string type, pv::AmfValue value1 = {}, pv::AmfValue value2 = {},
                             pv::AmfValue value3 = {}, bool bubbles = true, bool cancelable = false)
        : pv::Event(std::move(type), bubbles, cancelable), value1(std::move(value1)), value2(std::move(value2)),
          value3(std::move(value3)) {}
    PV_EVENT_CLONE(ServerDataEvent)

    std::string toString() const;

    pv::AmfValue value1;
    pv::AmfValue value2;
    pv::AmfValue value3;
};
