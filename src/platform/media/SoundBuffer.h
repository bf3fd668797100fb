#pragma once
#include <cstdint>
#include <vector>

namespace pv {

// Decoded audio at 44.1 kHz, shared by a sound and the channels playing it.
// Decoded MP3 is stereo; raw samples stay mono (each one plays on both
// sides) so a long voiceover costs 4 bytes a sample, not 8. Touched only on
// the loop thread; a download appends to it while channels play it.
struct SoundBuffer {
    static constexpr int RATE = 44100;

    int channels = 2;
    std::vector<float> samples; // interleaved when stereo
    bool complete = false;      // nothing more will be appended

    int64_t frames() const { return int64_t(samples.size()) / channels; }
    double lengthMs() const { return double(frames()) * 1000.0 / RATE; }
    void frameAt(int64_t i, float& left, float& right) const {
        if (channels == 1) {
            left = right = samples[size_t(i)];
        } else {
            left = samples[size_t(i) * 2];
            right = samples[size_t(i) * 2 + 1];
        }
    }
};

} // namespace pv
