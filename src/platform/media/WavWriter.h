#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv {

// Builds RIFF WAVE files (PCM, 16-bit signed little-endian) from float
// samples in -1..1. Input at another rate or channel count is converted
// (nearest sample; mono doubled, stereo averaged). Values beyond full scale
// are clipped.
class WavWriter {
public:
    explicit WavWriter(int sampleRate = 44100, int channels = 1) : rate_(sampleRate), channels_(channels) {}

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }

    // samples: count floats, interleaved when inputChannels is 2.
    std::vector<uint8_t> write(const float* samples, std::size_t count, int inputRate, int inputChannels) const;
    std::vector<uint8_t> write(const std::vector<float>& samples, int inputRate, int inputChannels) const {
        return write(samples.data(), samples.size(), inputRate, inputChannels);
    }

    static int16_t toPcm16(float v);

private:
    int rate_;
    int channels_;
};

} // namespace pv
