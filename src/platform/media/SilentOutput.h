#pragma once
#include "platform/media/AudioOutput.h"

#include <cstdint>

namespace pv {

class Clock;

// The headless sink: consumes 44,100 frames per second of the loop's clock
// and plays nothing, so channel positions and end events follow a
// ManualClock exactly.
class SilentOutput final : public AudioOutput {
public:
    explicit SilentOutput(const Clock& clock);
    void pump(Mixer& mixer) override;
    double msUntil(double framesAhead) const override;

private:
    int64_t dueFrames() const;

    const Clock& clock_;
    double startMs_;
    int64_t consumed_ = 0;
};

} // namespace pv
