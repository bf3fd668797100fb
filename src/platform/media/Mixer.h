#pragma once
#include "platform/core/Connection.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/SoundBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pv {

class EventLoop;
class SoundChannel;

// Mixes every playing channel into one stereo stream at 44.1 kHz. One per
// loop (EventLoop::service<Mixer>()); it starts with a silent output paced
// by the loop's clock, and the application shell gives it the sound device.
// Everything here runs on the loop thread; a device output only sees the
// frames the mixer hands it.
class Mixer {
public:
    explicit Mixer(EventLoop& loop);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    static Mixer& of(EventLoop& loop);

    void setOutput(std::unique_ptr<AudioOutput> output);

    // Starts a channel at startMs into the buffer with a play count (0 or 1:
    // once) and a volume.
    std::shared_ptr<SoundChannel> start(std::shared_ptr<const SoundBuffer> buffer, double startMs, int plays,
                                        double volume);
    std::size_t playingCount() const { return channels_.size(); }

    // Mixes the next frames into out (interleaved stereo, overwritten), or
    // only moves the channels on when out is null. Called by outputs.
    void render(float* out, int64_t frames);

    // Brings channels up to the output's present without delivering events.
    void catchUp();
    // catchUp, then dispatches the end events of channels that finished.
    void pump();

private:
    friend class SoundChannel;
    void remove(SoundChannel& channel);
    void scheduleNextEnd();

    EventLoop& loop_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<std::shared_ptr<SoundChannel>> channels_;
    std::vector<std::shared_ptr<SoundChannel>> ended_;
    Connection poller_;
    uint32_t endTimer_ = 0;
    double endDue_ = 0;
    bool inCatchUp_ = false;
};

} // namespace pv
