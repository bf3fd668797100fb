#include "platform/media/SilentOutput.h"

#include "platform/core/Clock.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundBuffer.h"

#include <cmath>

namespace pv {

SilentOutput::SilentOutput(const Clock& clock) : clock_(clock), startMs_(clock.nowMs()) {}

int64_t SilentOutput::dueFrames() const {
    // A hair of tolerance so a frame count that lands on a whole
    // millisecond is not lost to rounding.
    return int64_t(std::floor((clock_.nowMs() - startMs_) * (SoundBuffer::RATE / 1000.0) + 1e-6));
}

void SilentOutput::pump(Mixer& mixer) {
    int64_t due = dueFrames();
    if (due > consumed_) {
        mixer.render(nullptr, due - consumed_);
        consumed_ = due;
    }
}

double SilentOutput::msUntil(double framesAhead) const {
    double at = startMs_ + double(consumed_ + int64_t(framesAhead)) * 1000.0 / SoundBuffer::RATE;
    return std::max(0.0, at - clock_.nowMs());
}

} // namespace pv
