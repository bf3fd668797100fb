#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

// "netStatus" of a remoting connection: a call that failed in transport
// ("NetConnection.Call.Failed") or whose reply could not be read
// ("NetConnection.Call.BadVersion").
class NetStatusEvent : public Event {
public:
    static constexpr const char* NET_STATUS = "netStatus";
    static constexpr const char* CALL_FAILED = "NetConnection.Call.Failed";
    static constexpr const char* CALL_BAD_VERSION = "NetConnection.Call.BadVersion";
    NetStatusEvent(std::string code, std::string description, std::string level = "error")
        : Event(NET_STATUS), code(std::move(code)), level(std::move(level)), description(std::move(description)) {}
    PV_EVENT_CLONE(NetStatusEvent)
    std::string code;
    std::string level;
    std::string description;
};

} // namespace pv
