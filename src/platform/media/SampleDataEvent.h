#pragma once
#include "platform/core/Event.h"

#include <vector>

namespace pv {

// Microphone samples as they arrive: mono floats at the microphone's rate.
class SampleDataEvent : public Event {
public:
    static constexpr const char* SAMPLE_DATA = "sampleData";
    explicit SampleDataEvent(std::vector<float> samples) : Event(SAMPLE_DATA), data(std::move(samples)) {}
    std::vector<float> data;
    PV_EVENT_CLONE(SampleDataEvent)
};

} // namespace pv
