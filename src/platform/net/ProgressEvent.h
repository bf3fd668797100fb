#pragma once
#include "platform/core/Event.h"

#include <cstdint>

namespace pv {

// "progress": bytes moved so far and in total (0 when the total is unknown).
class ProgressEvent : public Event {
public:
    static constexpr const char* PROGRESS = "progress";
    ProgressEvent(uint64_t loaded, uint64_t total) : Event(PROGRESS), bytesLoaded(loaded), bytesTotal(total) {}
    PV_EVENT_CLONE(ProgressEvent)
    uint64_t bytesLoaded;
    uint64_t bytesTotal;
};

} // namespace pv
