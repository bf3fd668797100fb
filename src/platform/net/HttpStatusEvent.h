#pragma once
#include "platform/core/Event.h"
#include "platform/net/HttpRequest.h"

#include <string>

namespace pv {

// "httpStatus": the status of the final response (after any redirects that
// were followed), told before the body's progress and the outcome.
class HttpStatusEvent : public Event {
public:
    static constexpr const char* HTTP_STATUS = "httpStatus";
    HttpStatusEvent(int status, bool redirected, std::string responseURL, HttpHeaders headers)
        : Event(HTTP_STATUS), status(status), redirected(redirected), responseURL(std::move(responseURL)),
          responseHeaders(std::move(headers)) {}
    PV_EVENT_CLONE(HttpStatusEvent)
    int status;
    bool redirected;         // at least one redirect was followed to get here
    std::string responseURL; // the URL that gave the final response
    HttpHeaders responseHeaders;
};

} // namespace pv
