#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/media/SoundBuffer.h"

#include <cstdint>
#include <memory>

namespace pv {

class Mixer;

// One playing instance of a sound. Each repeat of a multi-play channel
// starts again at the start offset; position is the playhead's place in the
// sound in milliseconds (back at the offset when a repeat begins). After the
// last play "soundComplete" is dispatched once; stop() ends it silently.
class SoundChannel : public EventDispatcher {
public:
    static constexpr const char* SOUND_COMPLETE = "soundComplete";

    SoundChannel(std::shared_ptr<const SoundBuffer> buffer, int64_t startFrame, int plays, double volume);
    ~SoundChannel() override;

    double position() const;
    double volume() const { return volume_; }
    // Takes effect from the next mixed frame.
    void setVolume(double v);
    void stop();
    bool playing() const { return mixer_ != nullptr; }

private:
    friend class Mixer;
    // Mixes up to frames frames into out (or only moves on when out is
    // null); returns true when the channel has played its last frame.
    bool mixInto(float* out, int64_t frames);
    // Frames until the end of the last play, or -1 while the sound still grows.
    int64_t framesLeft() const;

    std::shared_ptr<const SoundBuffer> buffer_;
    int64_t startFrame_;
    int64_t pos_;
    int playsLeft_;
    double volume_;
    Mixer* mixer_ = nullptr;
};

} // namespace pv
