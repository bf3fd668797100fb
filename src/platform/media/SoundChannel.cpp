#include "platform/media/SoundChannel.h"

#include "platform/media/Mixer.h"

#include <algorithm>

namespace pv {

SoundChannel::SoundChannel(std::shared_ptr<const SoundBuffer> buffer, int64_t startFrame, int plays, double volume)
    : buffer_(std::move(buffer)), startFrame_(std::max<int64_t>(0, startFrame)), pos_(startFrame_),
      playsLeft_(std::max(1, plays)), volume_(volume) {}

SoundChannel::~SoundChannel() = default;

double SoundChannel::position() const {
    if (mixer_) mixer_->catchUp();
    return double(pos_) * 1000.0 / SoundBuffer::RATE;
}

void SoundChannel::setVolume(double v) {
    if (!(v >= 0)) v = 0;
    if (mixer_) mixer_->catchUp();
    volume_ = v;
}

void SoundChannel::stop() {
    if (mixer_) mixer_->remove(*this);
}

int64_t SoundChannel::framesLeft() const {
    if (!buffer_->complete) return -1;
    int64_t total = buffer_->frames();
    int64_t left = std::max<int64_t>(0, total - pos_);
    int64_t perPlay = std::max<int64_t>(0, total - startFrame_);
    return left + int64_t(playsLeft_ - 1) * perPlay;
}

bool SoundChannel::mixInto(float* out, int64_t frames) {
    const SoundBuffer& b = *buffer_;
    float vol = float(volume_);
    int64_t done = 0;
    while (done < frames) {
        int64_t total = b.frames();
        if (pos_ >= total) {
            // A download still growing: wait for more without moving on.
            if (!b.complete) return false;
            if (--playsLeft_ <= 0) {
                pos_ = total;
                return true;
            }
            pos_ = startFrame_;
            if (startFrame_ >= total) { // an offset past the end plays nothing
                playsLeft_ = 0;
                return true;
            }
            continue;
        }
        int64_t n = std::min(frames - done, total - pos_);
        if (out) {
            float* o = out + done * 2;
            for (int64_t i = 0; i < n; ++i) {
                float l, r;
                b.frameAt(pos_ + i, l, r);
                o[i * 2] += l * vol;
                o[i * 2 + 1] += r * vol;
            }
        }
        pos_ += n;
        done += n;
    }
    // A play that ended exactly at the end of this slice: wrap or finish
    // now, so position never reads the end while a repeat is due.
    if (b.complete && pos_ >= b.frames()) {
        if (--playsLeft_ <= 0) return true;
        pos_ = startFrame_;
        if (startFrame_ >= b.frames()) {
            playsLeft_ = 0;
            return true;
        }
    }
    return false;
}

} // namespace pv
