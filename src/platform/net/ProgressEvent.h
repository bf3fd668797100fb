#pragma once
#include "platform/core/Event.h"

#include <cstdint>
#include <string>
#include <utility>

namespace pv {

// "progress": bytes moved so far and in total (0 when the total is unknown).
// Sources that relay a transfer's progress under their own name give the type.
class ProgressEvent : public Event {
public:
    static constexpr const char* PROGRESS = "progress";
    ProgressEvent(uint64_t loaded, uint64_t total, std::string type = PROGRESS)
        : Event(std::move(type)), bytesLoaded(loaded), bytesTotal(total) {}
    PV_EVENT_CLONE(ProgressEvent)
    uint64_t bytesLoaded;
    uint64_t bytesTotal;
};

} // namespace pv
