#pragma once
#include "platform/core/Event.h"

#include <string>

namespace pv {

// "ioError": the transfer failed (no connection, time-out, refused protocol,
// unreadable file, or an HTTP status of 400 and above).
class IOErrorEvent : public Event {
public:
    static constexpr const char* IO_ERROR = "ioError";
    IOErrorEvent(std::string text, int errorID = 0, int status = 0)
        : Event(IO_ERROR), text(std::move(text)), errorID(errorID), status(status) {}
    PV_EVENT_CLONE(IOErrorEvent)
    std::string text;
    int errorID; // the transport's error number, 0 for HTTP statuses
    int status;  // the HTTP status when one arrived, else 0
};

} // namespace pv
