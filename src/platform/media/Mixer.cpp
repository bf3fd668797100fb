/*
 * Mixes the running channels into stereo frames and announces those that have ended. The output
 * sets the pace: catchUp() calls its pump(), which moves the mixer on to the present. Finished
 * channels wait in ended_ until pump() sends their completion events, on a loop turn or from the
 * end timer. Starting, removing or changing the output catches up first, so the change applies
 * from now and not from the last mixed frame.
 */
#include "platform/media/Mixer.h"

#include "platform/core/EventLoop.h"
#include "platform/media/SilentOutput.h"
#include "platform/media/SoundChannel.h"

#include <algorithm>
#include <cmath>

namespace pv {

Mixer::Mixer(EventLoop& loop) : loop_(loop), output_(std::make_unique<SilentOutput>(loop.clock())) {
    poller_ = loop_.addPoller([this] { pump(); });
}

Mixer::~Mixer() {
    // The timer's callback holds `this`, so it must not fire after destruction.
    if (endTimer_) loop_.clearTimeout(endTimer_);
    for (auto& c : channels_) c->mixer_ = nullptr;
}

Mixer& Mixer::of(EventLoop& loop) { return loop.service<Mixer>(); }

void Mixer::setOutput(std::unique_ptr<AudioOutput> output) {
    catchUp();
    output_ = output ? std::move(output) : std::make_unique<SilentOutput>(loop_.clock());
}

std::shared_ptr<SoundChannel> Mixer::start(std::shared_ptr<const SoundBuffer> buffer, double startMs, int plays,
                                           double volume) {
    if (!buffer) return nullptr;
    catchUp(); // the new channel starts now, not at the last mixed frame
    // Written as a negation so that NaN becomes 0 too, as negative offsets do.
    if (!(startMs >= 0)) startMs = 0;
    auto startFrame = int64_t(std::llround(startMs * SoundBuffer::RATE / 1000.0));
    auto channel = std::make_shared<SoundChannel>(std::move(buffer), startFrame, plays, volume);
    channel->mixer_ = this;
    // An offset at or past the end of a complete sound plays nothing.
    if (channel->framesLeft() == 0)
        ended_.push_back(channel);
    else
        channels_.push_back(channel);
    scheduleNextEnd();
    return channel;
}

void Mixer::remove(SoundChannel& channel) {
    catchUp();
    channel.mixer_ = nullptr;
    std::erase_if(channels_, [&](auto& c) { return c.get() == &channel; });
    std::erase_if(ended_, [&](auto& c) { return c.get() == &channel; });
}

void Mixer::render(float* out, int64_t frames) {
    if (frames <= 0) return;
    // Two floats per frame. With a null `out` there is nothing to clear, but the channels are
    // still given the frame count.
    if (out) std::fill(out, out + frames * 2, 0.0f);
    for (auto it = channels_.begin(); it != channels_.end();) {
        if ((*it)->mixInto(out, frames)) {
            ended_.push_back(*it);
            it = channels_.erase(it);
        } else {
            ++it;
        }
    }
}

void Mixer::catchUp() {
    // The flag stops a nested call, should the output's pump lead back here.
    if (inCatchUp_ || !output_) return;
    inCatchUp_ = true;
    output_->pump(*this);
    inCatchUp_ = false;
}

void Mixer::pump() {
    catchUp();
    if (!ended_.empty()) {
        // Listeners may start or remove channels and so change ended_; the list is moved out
        // first, and its shared pointers keep the channels alive during dispatch.
        auto done = std::move(ended_);
        ended_.clear();
        // A separate pass, so that the whole batch is detached before the first listener runs.
        for (auto& c : done) c->mixer_ = nullptr;
        for (auto& c : done) {
            Event e(SoundChannel::SOUND_COMPLETE);
            c->dispatchEvent(e);
        }
    }
    scheduleNextEnd();
}

void Mixer::scheduleNextEnd() {
    // Outputs that know their timing get a timer at the next channel end,
    // so end events come on time even when no frame or timer falls there.
    int64_t soonest = -1;
    for (auto& c : channels_) {
        int64_t left = c->framesLeft();
        // A negative count sets no timer; among the others the smallest wins.
        if (left >= 0 && (soonest < 0 || left < soonest)) soonest = left;
    }
    double ms = (soonest >= 0 && output_) ? output_->msUntil(double(soonest)) : -1;
    // Rounded up to a whole microsecond so the timer does not come before the end: 12.3456 ms
    // becomes 12.346.
    double due = ms < 0 ? -1 : loop_.getTimer() + std::ceil(ms * 1000.0) / 1000.0;
    // This runs on each pump, so a due time that moved by less than a microsecond keeps its timer.
    if (endTimer_ && due >= 0 && std::abs(due - endDue_) < 0.001) return; // already set
    if (endTimer_) {
        loop_.clearTimeout(endTimer_);
        endTimer_ = 0;
    }
    if (due < 0) return;
    endDue_ = due;
    endTimer_ = loop_.setTimeout(
        [this] {
            // Cleared before pump(), which would otherwise take the fired timer for one still
            // pending.
            endTimer_ = 0;
            pump();
        },
        due - loop_.getTimer());
}

} // namespace pv
